/*
 * Runs one tool job as a small application of its own: it starts the watchdog, registers plugins,
 * state, the command handler and the setup hook, then enters the shell's loop. The watchdog and
 * the application share one JobExit, so whichever ends the job first decides the exit code.
 */
#include "automation/cli_job/app.h"

#include <csignal>
#include <memory>
#include <string>
#include <utility>

#include "automation/cli_job/state.h"
#include "automation/cli_job/invoke_handler.h"
#include "automation/job_log.h"
#include "automation/cli_job/shell_config.h"
#include "automation/cli_job/watchdog.h"
#include "automation/cli_job/window.h"
#include "automation/cli_timeout.h"
#include "base/terminate_handler.h"
#include "capture/capture_session.h"
#include "shell/app_builder.h"

namespace zarvi::automation::cli_job {

Result<void> setup(shell::App& app, const RunRequest& request) {
  // Needs JobEnd and JobWindow to be managed already, which run does before it builds the
  // application.
  JobExit& exit = *app.state<JobEnd>().exit;
  const auto page_failed = [&exit](const std::string& message) { exit.end(kCliFailExitCode, fail_line(message)); };
  if (Result<void> address = check_tool_page_address(request); !address) {
    // JobExit::end does not return, so no window is opened for a bad address.
    page_failed(std::string(kToolPageNotLoaded) + address.error());
  }
  const shell::Window window = ZARVI_TRY(open_tool_window(app, request, page_failed));
  app.state<JobWindow>().webview.store(window.webview_id());
  return {};
}

void run(context::Context context, RunRequest request, const JobPluginsFactory& plugins) {
  auto exit = std::make_shared<JobExit>();
  // The watchdog runs before anything else, so a job that never starts still ends.
  start_timeout_watchdog(cli_timeout_secs(), exit);
  // A closed standard output is the page's error to handle, not a signal that kills the job.
  std::signal(SIGPIPE, SIG_IGN);

  shell::AppBuilder builder;
  if (Result<void> added = add_job_plugins(builder, context, plugins); !added) {
    base::fatal("error while running Zarvi desktop (cli): " + added.error());
  }
  // Copies the request; it has to come before the setup hook below, which moves the original away.
  builder.manage<CliJob>(CliJob{request});
  builder.manage<capture::CaptureSession>();
  builder.manage<JobWindow>();
  // The last use of `exit` here, so it can be moved; the watchdog was given it earlier.
  builder.manage<JobEnd>(JobEnd{std::move(exit)});
  builder.on_command(invoke_handler);
  builder.setup([request = std::move(request)](shell::App& app) { return setup(app, request); });

  Result<std::unique_ptr<shell::App>> app = builder.build(job_shell_config(context));
  if (!app) base::fatal("error while running Zarvi desktop (cli): " + app.error());
  (*app)->run();
}

}  // namespace zarvi::automation::cli_job
