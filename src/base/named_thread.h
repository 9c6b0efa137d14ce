// Starts a detached thread with a short name (seen in debuggers and /proc). Starting can fail when
// the process runs out of threads or memory: that comes back as an error value for the caller to
// answer or to end on. Whatever the body throws is caught at the thread's edge and ends the process
// through the one fatal path with the thread's name, instead of unwinding into std::terminate
// without a word.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace zarvi::base {

// `name` is cut to the 15 bytes the kernel keeps. The error text is "{what}" of the failure.
[[nodiscard]] Result<void> start_named_thread(std::string name, std::function<void()> body);

}  // namespace zarvi::base
