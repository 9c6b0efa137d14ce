// Hands a URL or a path to the desktop's default handler (`xdg-open`, started with an argument
// vector, never a shell). The call does not wait for the handler: a thread of its own reaps it, so
// no zombie is left and the caller (often the main thread) is never blocked.
#pragma once

#include <string>

#include "base/result.h"

namespace zarvi::platform {

// The error is the system's text when `xdg-open` cannot be started ("No such file or directory").
[[nodiscard]] Result<void> open_with_default_handler(const std::string& target);

}  // namespace zarvi::platform
