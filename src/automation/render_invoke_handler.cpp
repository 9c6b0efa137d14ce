/*
 * Connects a page's job calls to the render slot. The job is looked up from the calling webview's
 * id and not taken from the call, so a page cannot name another window's job. The handlers repeat
 * that lookup themselves, as the window may have been taken off the list since an earlier call.
 */
#include "automation/render_invoke_handler.h"

#include <optional>
#include <string>
#include <utility>

#include "automation/job_commands.h"
#include "automation/render_app_job_host.h"
#include "automation/render_slot.h"

namespace zarvi::automation {

namespace {

// The job the calling window belongs to, or the answer that refuses the call.
Result<RenderJobId> job_of_caller(shell::App& app, const shell::Caller& caller) {
  Result<std::optional<RenderJobId>> job = app.state<RenderJobWindows>().job_of(caller.webview_id);
  if (!job) return fail(std::move(job).error());
  if (!*job) return fail(std::string(kJobWindowOnlyMessage));
  return **job;
}

// Runs the lookup for its refusal alone and drops the id; the slot is not touched.
Result<void> admit(shell::App& app, const shell::Caller& caller) {
  if (Result<RenderJobId> job = job_of_caller(app, caller); !job) return fail(std::move(job).error());
  return {};
}

// Passes on the slot's own result, so the page learns when its export was refused.
Result<void> write(shell::App& app, const shell::Caller& caller, JobExport exported) {
  const RenderJobId job = ZARVI_TRY(job_of_caller(app, caller));
  return render_server::cli_write(app.state<RenderSlot>(), job,
                                  std::string(exported.bytes.begin(), exported.bytes.end()),
                                  std::move(exported.filename));
}

// Success means only that the caller has a job: cli_done reports nothing back, even if the outcome
// is dropped.
Result<void> done(shell::App& app, const shell::Caller& caller) {
  const RenderJobId job = ZARVI_TRY(job_of_caller(app, caller));
  render_server::cli_done(app.state<RenderSlot>(), job);
  return {};
}

Result<void> fail(shell::App& app, const shell::Caller& caller, std::string message) {
  const RenderJobId job = ZARVI_TRY(job_of_caller(app, caller));
  render_server::cli_fail(app.state<RenderSlot>(), job, std::move(message));
  return {};
}

constexpr JobApplication kRenderApplication{.admit = admit, .write = write, .done = done, .fail = fail};

}  // namespace

shell::Handled render_invoke_handler(shell::App& app, shell::Invocation& call) {
  return dispatch_job_call(app, call, kRenderApplication);
}

}  // namespace zarvi::automation
