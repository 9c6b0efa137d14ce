/*
 * Answers the job commands that a tool page sends, by giving the shared dispatcher four functions
 * to call. The first checks the caller against the window id in the application state; the others
 * store an export or end the process. Storing and ending meet in one shared exit object, so an
 * export file cannot be put in place once an ending has begun.
 */
#include "automation/cli_job/invoke_handler.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "automation/cli_job/exit.h"
#include "automation/cli_job/output.h"
#include "automation/cli_job/state.h"
#include "automation/job_commands.h"
#include "automation/job_log.h"

namespace zarvi::automation::cli_job {

Result<void> check_job_caller(const shell::Caller& caller, shell::WebviewId job_window) {
  // Zero is tested on its own because it is the id held before the window exists: without that
  // test, a caller with id zero would match it.
  if (job_window == shell::WebviewId{0} || caller.webview_id != job_window) {
    return fail(std::string(kJobWindowOnlyMessage));
  }
  return {};
}

namespace {

Result<void> admit(shell::App& app, const shell::Caller& caller) {
  return check_job_caller(caller, app.state<JobWindow>().webview.load());
}

void write(shell::App& app, const shell::Caller&, JobExport exported, shell::Responder& answer) {
  const std::string_view bytes(reinterpret_cast<const char*>(exported.bytes.data()), exported.bytes.size());
  JobExit& exit = *app.state<JobEnd>().exit;
  // A file is put in place only while the job is not ending: once the time limit has said that
  // nothing was produced, nothing is.
  const platform::CommitStep commit = [&exit](const std::function<int()>& put_in_place) {
    return exit.unless_ending(put_in_place);
  };
  // The write's result, success or error text, becomes the page's answer. `commit` is passed by
  // address and lives until this call returns.
  answer.complete(write_export(app.state<CliJob>().request, bytes, exported.filename, {}, &commit));
}

Result<void> done(shell::App& app, const shell::Caller&) { app.state<JobEnd>().exit->end(kCliDoneExitCode); }

Result<void> fail(shell::App& app, const shell::Caller&, std::string message) {
  app.state<JobEnd>().exit->end(kCliFailExitCode, fail_line(message));
}

constexpr JobApplication kCliJobApplication{.admit = admit, .write = write, .done = done, .fail = fail};

}  // namespace

shell::Handled invoke_handler(shell::App& app, shell::Invocation& call) {
  return dispatch_job_call(app, call, kCliJobApplication);
}

}  // namespace zarvi::automation::cli_job
