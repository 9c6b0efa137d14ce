// The off-screen tool window of a job: the tool's page from the embedded application, with the
// bridge script, labelled "main", 1200 × 800 at (-4000, -4000), shown but never focused. The
// command-line job opens it from its setup hook, the render server once per job. A page that cannot
// be loaded (or whose address cannot even be built), and one whose web process ends, ends the job
// at once: it would never call a job command, and the job would hold on until its time limit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "automation/launch_mode.h"
#include "base/result.h"
#include "shell/app.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace zarvi::automation::cli_job {

inline constexpr std::string_view kToolWindowLabel = "main";

// Prefix of the job's failure when its page cannot be loaded; the reason follows.
inline constexpr std::string_view kToolPageNotLoaded = "the tool page could not be loaded: ";

// Prefix of the job's failure when its page's web process ends; web_process_end_text follows.
inline constexpr std::string_view kToolPageStopped = "the tool page stopped: its web process ";

// Called on the main thread with the job's failure: kToolPageNotLoaded or kToolPageStopped and
// the rest of the message.
using ToolPageFailed = std::function<void(const std::string& message)>;

// "the tool page stopped: its web process {crashed | exceeded its memory limit | was ended}"
[[nodiscard]] std::string tool_page_stopped(shell::WebProcessEnd end);

// "index.html#/tool/{percent-encoded id}?{query}"
[[nodiscard]] std::string tool_page_address(const RunRequest& request);

// The reason the page's address cannot be built: WebKit takes an address only as NUL-ended
// UTF-8, so a tool id or query with a NUL or with bytes that are not UTF-8 would never load.
[[nodiscard]] Result<void> check_tool_page_address(const RunRequest& request);

[[nodiscard]] shell::WindowConfig tool_window_config(const RunRequest& request);

// On the main thread: builds the window, or gives the shell's error unchanged. A page that fails
// to load later, or whose web process ends, is reported to `on_page_failed`. Check the address
// first.
[[nodiscard]] Result<shell::Window> open_tool_window(shell::App& app, const RunRequest& request,
                                                     ToolPageFailed on_page_failed);

}  // namespace zarvi::automation::cli_job
