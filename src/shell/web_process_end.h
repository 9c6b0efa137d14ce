// Why the web process behind a window's page ended. The page is gone with it: the window shows
// nothing until something is loaded into it again, which starts a new web process.
#pragma once

#include <string_view>

namespace zarvi::shell {

enum class WebProcessEnd {
  Crashed,
  ExceededMemoryLimit,
  // Ended on purpose, through the webview's own call for that.
  Ended,
};

// "crashed", "exceeded its memory limit" or "was ended": the words after "its web process".
[[nodiscard]] std::string_view web_process_end_text(WebProcessEnd end) noexcept;

}  // namespace zarvi::shell
