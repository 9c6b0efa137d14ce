#include "automation/render/invoke_handler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/cli_job/invoke_handler.h"
#include "automation/cli_job/log.h"
#include "automation/render/app_job_host.h"
#include "automation/render/slot.h"
#include "shell/command_guard.h"
#include "shell/command_task.h"
#include "capture/capture_commands.h"
#include "web_access/remote_fetch_command.h"

namespace zarvi::automation::render {

namespace {

Result<void> run_command(RenderSlot& slot, JobId job, const std::string& command, const base::Args& args) {
  if (command == "cli_log") {
    const std::string level = ZARVI_TRY(args.get<std::string>("level"));
    const std::string msg = ZARVI_TRY(args.get<std::string>("msg"));
    cli_job::cli_log(level, msg);
  } else if (command == "cli_write") {
    const std::vector<std::uint8_t> bytes = ZARVI_TRY(args.get<std::vector<std::uint8_t>>("bytes"));
    std::optional<std::string> filename = ZARVI_TRY(args.get<std::optional<std::string>>("filename"));
    return hand_over_export(slot, job, std::string(bytes.begin(), bytes.end()), std::move(filename));
  } else if (command == "cli_done") {
    cli_done(slot, job);
  } else {
    std::string message = ZARVI_TRY(args.get<std::string>("message"));
    cli_fail(slot, job, std::move(message));
  }
  return {};
}

// The job the calling window belongs to, or the answer that refuses the call.
Result<JobId> job_of_caller(shell::App& app, const shell::Invocation& call) {
  Result<std::optional<JobId>> job = app.state<JobWindows>().job_of(call.caller().webview_id);
  if (!job) return fail(std::move(job).error());
  if (!*job) return fail(std::string(cli_job::kJobWindowOnlyMessage));
  return **job;
}

void run_job_command(shell::App& app, shell::Invocation& call) {
  shell::Responder& responder = call.responder();
  const Result<JobId> job = job_of_caller(app, call);
  if (!job) {
    responder.reject(job.error());
    return;
  }
  const base::Args args = call.take_args();
  if (Result<void> done = run_command(app.state<RenderSlot>(), *job, call.command(), args); done) {
    responder.resolve(nullptr);
  } else {
    responder.reject(std::move(done).error());
  }
}

void remote_fetch_cmd_render(shell::App& app, shell::Invocation& call) {
  web_access::run_remote_fetch_command(app.runtime(), call);
}

void capture_page_cmd_render(shell::App& app, shell::Invocation& call) {
  capture::run_capture_page_command(app, call);
}

void capture_page_pdf_cmd_render(shell::App& app, shell::Invocation& call) {
  capture::run_capture_page_pdf_command(app, call);
}

// The entry of a command that is_job_task_command() admits.
void (*render_task_entry(std::string_view command))(shell::App&, shell::Invocation&) {
  if (command == "capture_page") return capture_page_cmd_render;
  if (command == "capture_page_pdf") return capture_page_pdf_cmd_render;
  return remote_fetch_cmd_render;
}

}  // namespace

shell::Handled invoke_handler(shell::App& app, shell::Invocation& call) {
  if (cli_job::is_job_task_command(call.command())) {
    if (Result<JobId> job = job_of_caller(app, call); !job) {
      call.responder().reject(std::move(job).error());
    } else {
      const auto entry = render_task_entry(call.command());
      shell::spawn_command(app, std::move(call), [&app, entry](shell::Invocation& task) { entry(app, task); });
    }
    return shell::Handled::Yes;
  }
  if (!cli_job::is_cli_job_command(call.command())) return shell::Handled::No;
  shell::guard_command(call, [&] { run_job_command(app, call); }, shell::ExceptionAnswer::InternalError);
  return shell::Handled::Yes;
}

}  // namespace zarvi::automation::render
