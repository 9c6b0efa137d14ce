// Every webview gets an id that is never handed out again in this process, so code that outlives
// a window (a job waiting for its page) can tell its own webview from a newer one with the same
// label.
#pragma once

#include <cstdint>

namespace zarvi::shell {

enum class WebviewId : std::uint64_t {};

// The next id of the process-wide sequence; the first is 1.
[[nodiscard]] WebviewId next_webview_id() noexcept;

}  // namespace zarvi::shell
