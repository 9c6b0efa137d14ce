// The tool-job application: `zarvi <tool-id> …`, `zarvi run …` and pasted tool links. It starts
// the timeout watchdog, then a small application with one off-screen tool window whose page does
// the work and ends the process through the job commands.
#pragma once

#include "automation/cli_job/shell_config.h"
#include "automation/launch_mode.h"
#include "context/context.h"
#include "shell/app.h"
#include "base/result.h"

namespace zarvi::automation::cli_job {

// The setup hook: opens the tool window and records its webview as the job's only caller.
[[nodiscard]] Result<void> setup(shell::App& app, const RunRequest& request);

// Never returns: the job, the watchdog or a programming-error stop ends the process.
[[noreturn]] void run(context::Context context, RunRequest request, const JobPluginsFactory& plugins);

}  // namespace zarvi::automation::cli_job
