#include "automation/render/invoke_handler.h"

#include <optional>
#include <string>
#include <utility>

#include "automation/job_commands.h"
#include "automation/render/app_job_host.h"
#include "automation/render/slot.h"

namespace zarvi::automation::render {

namespace {

// The job the calling window belongs to, or the answer that refuses the call.
Result<JobId> job_of_caller(shell::App& app, const shell::Caller& caller) {
  Result<std::optional<JobId>> job = app.state<JobWindows>().job_of(caller.webview_id);
  if (!job) return fail(std::move(job).error());
  if (!*job) return fail(std::string(kJobWindowOnlyMessage));
  return **job;
}

Result<void> admit(shell::App& app, const shell::Caller& caller) {
  if (Result<JobId> job = job_of_caller(app, caller); !job) return fail(std::move(job).error());
  return {};
}

Result<void> write(shell::App& app, const shell::Caller& caller, JobExport exported) {
  const JobId job = ZARVI_TRY(job_of_caller(app, caller));
  return hand_over_export(app.state<RenderSlot>(), job, std::string(exported.bytes.begin(), exported.bytes.end()),
                          std::move(exported.filename));
}

Result<void> done(shell::App& app, const shell::Caller& caller) {
  const JobId job = ZARVI_TRY(job_of_caller(app, caller));
  cli_done(app.state<RenderSlot>(), job);
  return {};
}

Result<void> fail(shell::App& app, const shell::Caller& caller, std::string message) {
  const JobId job = ZARVI_TRY(job_of_caller(app, caller));
  cli_fail(app.state<RenderSlot>(), job, std::move(message));
  return {};
}

constexpr JobApplication kRenderApplication{.admit = admit, .write = write, .done = done, .fail = fail};

}  // namespace

shell::Handled invoke_handler(shell::App& app, shell::Invocation& call) {
  return dispatch_job_call(app, call, kRenderApplication);
}

}  // namespace zarvi::automation::render
