/*
 * Sorts a page's call by its name and sees that it is carried out by the right side. A name in
 * kJobTaskRows is run through its row, whose entry forwards to the web or capture code; a name in
 * kJobCommandNames is handled here with the callbacks in JobApplication. Handled::No means that
 * the call was left unanswered for the shell, so it is returned only before the responder is
 * touched.
 */
#include "automation/job_commands.h"

#include <algorithm>
#include <utility>

#include "automation/job_log.h"
#include "capture/capture_commands.h"
#include "shell/command_guard.h"
#include "web_access/remote_fetch_command.h"

namespace zarvi::automation {

void remote_fetch_entry(shell::App& app, shell::Invocation& call) {
  web_access::run_remote_fetch_command(app.runtime(), call);
}

void capture_page_entry(shell::App& app, shell::Invocation& call) { capture::run_capture_page_command(app, call); }

void capture_page_pdf_entry(shell::App& app, shell::Invocation& call) {
  capture::run_capture_page_pdf_command(app, call);
}

bool is_job_command(std::string_view command) noexcept {
  return std::ranges::find(kJobCommandNames, command) != kJobCommandNames.end();
}

bool is_job_task_command(std::string_view command) noexcept {
  return shell::find_command_row(kJobTaskRows, command) != nullptr;
}

namespace {

// Reads the arguments of cli_log, cli_done or cli_fail in their listed order and carries it out.
Result<void> run_job_command(shell::App& app, const shell::Caller& caller, const std::string& command,
                             const base::Args& args, const JobApplication& application) {
  if (command == "cli_log") {
    const std::string level = ZARVI_TRY(args.get<std::string>("level"));
    const std::string msg = ZARVI_TRY(args.get<std::string>("msg"));
    cli_log(level, msg);
    return {};
  }
  if (command == "cli_done") return application.done(app, caller);
  // Whatever is neither cli_log nor cli_done is treated as cli_fail, so dispatch_job_call must
  // filter out foreign names and cli_write before it calls this.
  std::string message = ZARVI_TRY(args.get<std::string>("message"));
  return application.fail(app, caller, std::move(message));
}

Result<JobExport> read_export(const base::Args& args) {
  JobExport exported;
  exported.bytes = ZARVI_TRY(args.get<std::vector<std::uint8_t>>("bytes"));
  exported.filename = ZARVI_TRY(args.get<std::optional<std::string>>("filename"));
  return exported;
}

}  // namespace

shell::Handled dispatch_job_call(shell::App& app, shell::Invocation& call, const JobApplication& application) {
  const shell::CommandRow* task = shell::find_command_row(kJobTaskRows, call.command());
  if (task == nullptr && !is_job_command(call.command())) return shell::Handled::No;
  // One check covers both kinds of command, so a refused caller cannot start a web task either.
  if (Result<void> admitted = application.admit(app, call.caller()); !admitted) {
    call.responder().reject(std::move(admitted).error());
    return shell::Handled::Yes;
  }
  if (task != nullptr) {
    shell::run_command_row(*task, app, call);
    return shell::Handled::Yes;
  }
  // A return inside the lambda leaves only the guarded body; the call still counts as handled
  // after a failed argument read.
  shell::guard_command(
      call,
      [&] {
        const base::Args args = call.take_args();
        if (call.command() != "cli_write") {
          call.responder().complete(run_job_command(app, call.caller(), call.command(), args, application));
          return;
        }
        // cli_write cannot go through complete() like the others, because its answer may come
        // after this function has returned. Only a failed argument read is answered here;
        // otherwise the responder passes to the application.
        Result<JobExport> exported = read_export(args);
        if (!exported) return call.responder().reject(std::move(exported).error());
        application.write(app, call.caller(), std::move(*exported), call.responder());
      },
      shell::ExceptionAnswer::InternalError);
  return shell::Handled::Yes;
}

}  // namespace zarvi::automation
