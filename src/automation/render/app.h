// The render-server application: `zarvi --render-server`. No window at start; setup brings
// the server up, and each render job opens and destroys its own off-screen tool window. The job
// windows share one web process that outlives them.
#pragma once

#include <string>

#include "automation/cli_job/shell_config.h"
#include "base/result.h"
#include "context/context.h"
#include "shell/app.h"

namespace zarvi::automation::render {

// The setup hook: the listener, the discovery file, the idle watchdog and the server thread.
[[nodiscard]] Result<void> setup(shell::App& app, const std::string& identifier, const std::string& version);

// Never returns; the idle exit, a signal or a programming-error stop ends the process.
[[noreturn]] void run_server(context::Context context, const cli_job::JobPluginsFactory& plugins);

}  // namespace zarvi::automation::render
