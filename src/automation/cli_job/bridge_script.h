// The script that a job window runs before the tool's page: it tells the page where its export
// goes (window.__ZARVI_CLI__), gives it __li to call the job commands, sends page errors to the
// job log, and fails the job when the tool id is not in the embedded catalog.
#pragma once

#include <string>
#include <string_view>

#include "automation/launch_mode.h"

namespace zarvi::automation::cli_job {

// The page-side invoke function of the shell's command bridge (shell/bridge_script.h).
inline constexpr std::string_view kShellInvokeFunction = "window.__ZARVI__.invoke";

// Six lines, each ending with a line break.
[[nodiscard]] std::string bridge_script(const RunRequest& request);

}  // namespace zarvi::automation::cli_job
