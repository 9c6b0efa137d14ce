// The off-screen tool window of a job: the tool's page from the embedded application, with the
// bridge script, labelled "main", 1200 × 800 at (-4000, -4000), shown but never focused. The
// command-line job opens it from its setup hook, the render server once per job.
#pragma once

#include <string_view>

#include "automation/launch_mode.h"
#include "base/result.h"
#include "shell/app.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace zarvi::automation {

inline constexpr std::string_view kToolWindowLabel = "main";

// "index.html#/tool/{percent-encoded id}?{query}"
[[nodiscard]] std::string tool_page_address(const RunRequest& request);

[[nodiscard]] shell::WindowConfig tool_window_config(const RunRequest& request);

// On the main thread: builds the window, or gives the shell's error unchanged.
[[nodiscard]] Result<shell::Window> cli_open_tool_window(shell::App& app, const RunRequest& request);
[[nodiscard]] Result<shell::Window> render_open_tool_window(shell::App& app, const RunRequest& request);

}  // namespace zarvi::automation
