#include "automation/render/invoke_handler.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "automation/job_commands.h"
#include "automation/render/app_job_host.h"
#include "automation/render/slot.h"
#include "shell/command_guard.h"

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

// The job's commands take effect one at a time in the order they came, so that a cli_done finds
// every export handed over before it. A write runs on the blocking pool, never on the main thread:
// a FIFO or device may make it wait up to the job's limit. cli_done and cli_fail run at once when
// nothing is queued before them.
enum class Runs { AtOnce, Blocking };

void enter(shell::App& app, JobId job, std::string_view name, base::SerialQueue::Job command, Runs runs) {
  // A library failure is noted as the command boundary notes one after the answer; the queue goes on.
  base::SerialQueue::Job guarded = [name, command = std::move(command)]() mutable {
    try {
      command();
    } catch (const std::exception& e) {
      shell::report_late_command_exception(std::string(name), e.what());
    }
  };
  const std::shared_ptr<base::SerialQueue> commands = job_commands(app.state<RenderSlot>(), job);
  if (!commands) {
    // The slot holds another job or is poisoned: the command's own checks answer that.
    guarded();
  } else if (runs == Runs::Blocking) {
    commands->enter(std::move(guarded), [&app](std::function<void()> run) { app.spawn_blocking(std::move(run)); });
  } else {
    commands->enter(std::move(guarded), [](const std::function<void()>& run) { run(); });
  }
}

void write(shell::App& app, const shell::Caller& caller, JobExport exported, shell::Responder& answer) {
  Result<JobId> job = job_of_caller(app, caller);
  if (!job) return answer.reject(std::move(job).error());
  enter(
      app, *job, "cli_write",
      [&app, job = *job, exported = std::move(exported), answer = std::move(answer)]() mutable {
        answer.complete(hand_over_export(app.state<RenderSlot>(), job,
                                         std::string(exported.bytes.begin(), exported.bytes.end()),
                                         std::move(exported.filename)));
      },
      Runs::Blocking);
}

Result<void> done(shell::App& app, const shell::Caller& caller) {
  const JobId job = ZARVI_TRY(job_of_caller(app, caller));
  enter(app, job, "cli_done", [&app, job] { cli_done(app.state<RenderSlot>(), job); }, Runs::AtOnce);
  return {};
}

Result<void> fail(shell::App& app, const shell::Caller& caller, std::string message) {
  const JobId job = ZARVI_TRY(job_of_caller(app, caller));
  enter(
      app, job, "cli_fail",
      [&app, job, message = std::move(message)]() mutable { cli_fail(app.state<RenderSlot>(), job, std::move(message)); },
      Runs::AtOnce);
  return {};
}

constexpr JobApplication kRenderApplication{.admit = admit, .write = write, .done = done, .fail = fail};

}  // namespace

shell::Handled invoke_handler(shell::App& app, shell::Invocation& call) {
  return dispatch_job_call(app, call, kRenderApplication);
}

}  // namespace zarvi::automation::render
