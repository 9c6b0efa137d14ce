#include "automation/render_invoke_handler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/cli_job_invoke_handler.h"
#include "automation/cli_job_log.h"
#include "automation/render_app_job_host.h"
#include "automation/render_slot.h"
#include "shell/command_guard.h"

namespace zarvi::automation {

namespace {

Result<void> run_command(RenderSlot& slot, RenderJobId job, const std::string& command, const base::Args& args) {
  if (command == "cli_log") {
    const std::string level = ZARVI_TRY(args.get<std::string>("level"));
    const std::string msg = ZARVI_TRY(args.get<std::string>("msg"));
    cli_log(level, msg);
  } else if (command == "cli_write") {
    const std::vector<std::uint8_t> bytes = ZARVI_TRY(args.get<std::vector<std::uint8_t>>("bytes"));
    std::optional<std::string> filename = ZARVI_TRY(args.get<std::optional<std::string>>("filename"));
    return render_server::cli_write(slot, job, std::string(bytes.begin(), bytes.end()), std::move(filename));
  } else if (command == "cli_done") {
    render_server::cli_done(slot, job);
  } else {
    std::string message = ZARVI_TRY(args.get<std::string>("message"));
    render_server::cli_fail(slot, job, std::move(message));
  }
  return {};
}

void run_job_command(shell::App& app, shell::Invocation& call) {
  shell::Responder& responder = call.responder();
  const Result<std::optional<RenderJobId>> job =
      app.state<RenderJobWindows>().job_of(call.caller().webview_id);
  if (!job) {
    responder.reject(job.error());
    return;
  }
  if (!*job) {
    responder.reject(std::string(kJobWindowOnlyMessage));
    return;
  }
  const base::Args args = call.take_args();
  if (Result<void> done = run_command(app.state<RenderSlot>(), **job, call.command(), args); done) {
    responder.resolve(nullptr);
  } else {
    responder.reject(std::move(done).error());
  }
}

}  // namespace

shell::Handled render_invoke_handler(shell::App& app, shell::Invocation& call) {
  if (!is_cli_job_command(call.command())) return shell::Handled::No;
  shell::guard_command(call, [&] { run_job_command(app, call); }, shell::ExceptionAnswer::InternalError);
  return shell::Handled::Yes;
}

}  // namespace zarvi::automation
