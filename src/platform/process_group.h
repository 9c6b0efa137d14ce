// Whether anything of a process group still runs. A program may leave helpers that are not its
// children (a browser's zygotes): once they end they wait as zombies for the system's init to reap
// them, which can take a second; they hold nothing any more, so only live members count.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace zarvi::platform {

// A member of `group` that has not ended yet (anything but a zombie), read from /proc.
[[nodiscard]] bool group_has_live_process(pid_t group);

// Waits until group_has_live_process is false or `limit` has passed; answers whether it became so.
[[nodiscard]] bool wait_for_group_to_end(pid_t group, std::chrono::milliseconds limit);

}  // namespace zarvi::platform
