// The script that a job window runs before the tool's page: it tells the page where its export
// goes (window.__ZARVI_CLI__), gives it __li to call the job commands, sends page errors to the
// job log, and fails the job when the tool id is not in the embedded catalog.
#pragma once

#include <string>
#include <string_view>

#include "automation/launch_mode.h"

namespace zarvi::automation {

// The page-side invoke function of the shell's command bridge (shell/bridge_script.h).
inline constexpr std::string_view kShellInvokeFunction = "window.__ZARVI__.invoke";

// Six lines, each ending with a line break.
[[nodiscard]] std::string cli_bridge_script(const RunRequest& request);

// A JSON string literal: quotation mark, backslash and control characters escaped, other
// characters as they are (bytes that are not UTF-8 become U+FFFD).
[[nodiscard]] std::string cli_json_string(std::string_view text);

}  // namespace zarvi::automation
