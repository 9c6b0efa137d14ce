// A debug aid for tests: with ZARVI_WEBVIEW_CONSOLE=1 in the environment, every page's console
// lines (and uncaught errors) are written to standard output as
// "[{window label}] console.{level}: {text}". Off by default.
//
// WebKit's own switch for this writes to the web process's standard error, not to ours, so the
// lines are carried over a script message instead.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::shell {

inline constexpr std::string_view kConsoleEnvironmentVariable = "ZARVI_WEBVIEW_CONSOLE";
inline constexpr std::string_view kConsoleMessageHandler = "zarviConsole";

// Whether the environment turns console forwarding on (the value "1").
[[nodiscard]] bool console_forwarding_enabled();

// The user script that forwards console calls to kConsoleMessageHandler as [level, text].
[[nodiscard]] std::string_view console_forwarding_script() noexcept;

// The line written for one forwarded message, with its line break.
[[nodiscard]] std::string console_line(std::string_view label, std::string_view level, std::string_view text);

}  // namespace zarvi::shell
