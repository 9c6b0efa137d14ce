// A dedicated thread that the caller waits for: its own stack size and a name that shows in
// debuggers and `ps -L`.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace zarvi::app {

struct ThreadOptions {
  std::string_view name;  // at most 15 bytes, the kernel's limit
  std::size_t stack_bytes = 0;
};

// Runs `body` on a new thread and joins it. An exception thrown by `body` is rethrown here, on the
// caller's thread. Fails with the system's reason only when the thread cannot be started.
[[nodiscard]] Result<void> run_on_joined_thread(const ThreadOptions& options,
                                                const std::function<void()>& body);

}  // namespace zarvi::app
