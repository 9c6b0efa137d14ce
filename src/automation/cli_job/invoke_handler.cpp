#include "automation/cli_job/invoke_handler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/cli_job/state.h"
#include "automation/cli_job/exit.h"
#include "automation/cli_job/log.h"
#include "automation/cli_job/output.h"
#include "capture/capture_commands.h"
#include "shell/command_guard.h"
#include "shell/command_task.h"
#include "web_access/remote_fetch_command.h"

namespace zarvi::automation::cli_job {

namespace {

Result<void> run_cli_log(const base::Args& args) {
  const std::string level = ZARVI_TRY(args.get<std::string>("level"));
  const std::string msg = ZARVI_TRY(args.get<std::string>("msg"));
  cli_log(level, msg);
  return {};
}

Result<void> run_cli_fail(JobExit& exit, const base::Args& args) {
  const std::string message = ZARVI_TRY(args.get<std::string>("message"));
  exit.end(kCliFailExitCode, fail_line(message));
}

Result<void> run_cli_write(const CliJob& job, const base::Args& args) {
  const std::vector<std::uint8_t> bytes = ZARVI_TRY(args.get<std::vector<std::uint8_t>>("bytes"));
  const std::optional<std::string> filename = ZARVI_TRY(args.get<std::optional<std::string>>("filename"));
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return write_export(job.request, view, filename);
}

}  // namespace

bool is_cli_job_command(std::string_view command) noexcept {
  return command == "cli_log" || command == "cli_done" || command == "cli_fail" || command == "cli_write";
}

bool is_job_task_command(std::string_view command) noexcept {
  return command == "remote_fetch" || command == "capture_page" || command == "capture_page_pdf";
}

Result<void> check_job_caller(const shell::Caller& caller, shell::WebviewId job_window) {
  if (job_window == shell::WebviewId{0} || caller.webview_id != job_window) {
    return fail(std::string(kJobWindowOnlyMessage));
  }
  return {};
}

namespace {

void run_job_command(shell::App& app, shell::Invocation& call) {
  const std::string& command = call.command();
  shell::Responder& responder = call.responder();
  const shell::WebviewId job_window = app.state<JobWindow>().webview.load();
  if (Result<void> admitted = check_job_caller(call.caller(), job_window); !admitted) {
    responder.reject(std::move(admitted).error());
    return;
  }

  JobExit& exit = *app.state<JobEnd>().exit;
  if (command == "cli_done") exit.end(kCliDoneExitCode);

  const base::Args args = call.take_args();
  Result<void> done;
  if (command == "cli_log") {
    done = run_cli_log(args);
  } else if (command == "cli_fail") {
    done = run_cli_fail(exit, args);
  } else {
    done = run_cli_write(app.state<CliJob>(), args);
  }
  if (done) {
    responder.resolve(nullptr);
  } else {
    responder.reject(std::move(done).error());
  }
}

void remote_fetch_cmd_cli(shell::App& app, shell::Invocation& call) {
  web_access::run_remote_fetch_command(app.runtime(), call);
}

void capture_page_cmd_cli(shell::App& app, shell::Invocation& call) { capture::run_capture_page_command(app, call); }

void capture_page_pdf_cmd_cli(shell::App& app, shell::Invocation& call) {
  capture::run_capture_page_pdf_command(app, call);
}

// The entry of a command that is_job_task_command() admits.
void (*cli_task_entry(std::string_view command))(shell::App&, shell::Invocation&) {
  if (command == "capture_page") return capture_page_cmd_cli;
  if (command == "capture_page_pdf") return capture_page_pdf_cmd_cli;
  return remote_fetch_cmd_cli;
}

}  // namespace

shell::Handled invoke_handler(shell::App& app, shell::Invocation& call) {
  if (is_job_task_command(call.command())) {
    const shell::WebviewId job_window = app.state<JobWindow>().webview.load();
    if (Result<void> admitted = check_job_caller(call.caller(), job_window); !admitted) {
      call.responder().reject(std::move(admitted).error());
    } else {
      const auto entry = cli_task_entry(call.command());
      shell::spawn_command(app, std::move(call), [&app, entry](shell::Invocation& task) { entry(app, task); });
    }
    return shell::Handled::Yes;
  }
  if (!is_cli_job_command(call.command())) return shell::Handled::No;
  shell::guard_command(call, [&] { run_job_command(app, call); }, shell::ExceptionAnswer::InternalError);
  return shell::Handled::Yes;
}

}  // namespace zarvi::automation::cli_job
