// The job dispatcher of the command-line tool job: the page's job commands cli_log, cli_done,
// cli_fail and cli_write, and remote_fetch, capture_page and capture_page_pdf as tasks on the runtime, accepted only from the job's
// own tool window. Every other command is left to the shell.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "shell/caller.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"

namespace zarvi::automation::cli_job {

inline constexpr std::string_view kJobWindowOnlyMessage = "Job commands belong to the job window";

inline constexpr int kCliDoneExitCode = 0;
inline constexpr int kCliFailExitCode = 1;

// The commands a job dispatcher runs inside itself.
[[nodiscard]] bool is_cli_job_command(std::string_view command) noexcept;
// The commands a job dispatcher starts as tasks on the runtime, answered when their work ends.
[[nodiscard]] bool is_job_task_command(std::string_view command) noexcept;

// Admits only the webview `job_window` (a caller from another webview, or any caller before the
// window exists, gets kJobWindowOnlyMessage).
[[nodiscard]] Result<void> check_job_caller(const shell::Caller& caller, shell::WebviewId job_window);

[[nodiscard]] shell::Handled invoke_handler(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::automation::cli_job
