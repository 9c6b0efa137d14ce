/*
 * Assembles the render server on the shell's application builder and runs its event loop.
 * run_server registers the plugins, the shared states, the command handler and the setup hook,
 * then builds the application; setup later starts the server, lending it the RenderSlot that the
 * application holds. A failure to add the plugins or to build ends the process through
 * base::fatal.
 */
#include "automation/render/app.h"

#include <memory>
#include <utility>

#include "automation/render/app_job_host.h"
#include "automation/render/invoke_handler.h"
#include "automation/render/process_exit.h"
#include "automation/render/server_start.h"
#include "automation/render/slot.h"
#include "base/terminate_handler.h"
#include "capture/capture_session.h"
#include "platform/known_folders.h"
#include "shell/app_builder.h"

namespace zarvi::automation::render {

// The slot pointer aliases an empty shared_ptr, so it owns nothing: dropping its last copy does
// not delete the state, which belongs to the application.
Result<void> setup(shell::App& app, const std::string& identifier, const std::string& version) {
  // The application and its states live until the process ends: the server thread borrows them.
  std::shared_ptr<RenderSlot> slot(std::shared_ptr<void>{}, &app.state<RenderSlot>());
  ZARVI_TRY(start_server(ServerOptions{
      .app_data_dir = platform::roaming_app_data_dir(identifier),
      .version = version,
      .slot = std::move(slot),
      .host = std::make_shared<ShellJobHost>(app, heap_report_from_environment()),
  }));
  return {};
}

void run_server(context::Context context, const cli_job::JobPluginsFactory& plugins) {
  shell::AppBuilder builder;
  if (Result<void> added = cli_job::add_job_plugins(builder, context, plugins); !added) {
    base::fatal("error while running Zarvi desktop (render server): " + added.error());
  }
  // setup and the job host look these states up by type, so they have to be registered before the
  // application is built.
  builder.manage<RenderSlot>();
  builder.manage<capture::CaptureSession>();
  builder.manage<JobWindows>();
  builder.on_command(invoke_handler);
  // The lambda keeps its own copies of both strings, so it does not depend on context when the
  // hook runs.
  builder.setup([identifier = context.config.identifier, version = context.config.version](shell::App& app) {
    return setup(app, identifier, version);
  });

  shell::AppConfig config = cli_job::job_shell_config(context);
  // A job window lives a fraction of a second: starting a web process for each would cost most of it.
  config.web_processes = shell::WebProcesses::Shared;
  Result<std::unique_ptr<shell::App>> app = builder.build(std::move(config));
  if (!app) base::fatal("error while running Zarvi desktop (render server): " + app.error());
  (*app)->run([](shell::App&, const shell::RunEvent& event) {
    if (event.kind == shell::RunEventKind::Exit) exit_cleanups();
  });
}

}  // namespace zarvi::automation::render
