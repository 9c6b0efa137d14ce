// The main thread runs GTK and the event loop; window operations and command dispatch happen
// there. Other threads hand work to it with post_to_main.
#pragma once

#include "shell/task.h"

namespace zarvi::shell {

// Records the calling thread as the main thread (done when an application is built).
void mark_main_thread() noexcept;

[[nodiscard]] bool on_main_thread() noexcept;

// Queues `task` to run on the main thread's event loop, also when called from the main thread
// (then it runs on a later turn of the loop). Safe from any thread.
void post_to_main(Task task);

}  // namespace zarvi::shell
