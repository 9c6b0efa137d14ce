// The job dispatcher of the command-line tool job: the shared job commands and task rows of
// job_commands.h, accepted only from the job's own tool window. cli_done and cli_fail end the
// process. Every other command is left to the shell.
#pragma once

#include "base/result.h"
#include "shell/app.h"
#include "shell/caller.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"
#include "shell/webview_id.h"

namespace zarvi::automation::cli_job {

inline constexpr int kCliDoneExitCode = 0;
inline constexpr int kCliFailExitCode = 1;

// Admits only the webview `job_window` (a caller from another webview, or any caller before the
// window exists, gets kJobWindowOnlyMessage).
[[nodiscard]] Result<void> check_job_caller(const shell::Caller& caller, shell::WebviewId job_window);

[[nodiscard]] shell::Handled invoke_handler(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::automation::cli_job
