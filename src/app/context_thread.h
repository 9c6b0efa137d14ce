// The application context is built on a thread of its own with a large stack (the generated
// tables are big), and start-up waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "context/context.h"

namespace zarvi::app {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "create-context";

// Runs `create` on the context thread and hands its context back. A thread that cannot be
// started, or a `create` that throws, ends the process with exit code 101 and one line on
// standard error.
[[nodiscard]] context::Context create_context_on_thread(
    const std::function<context::Context()>& create);

}  // namespace zarvi::app
