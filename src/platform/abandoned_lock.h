// Telling a file whose owner has ended from one still in use, by the flock its owner holds for as
// long as it lives. A process killed outright cannot clean up after itself, but the kernel drops
// its lock, so a later process can take the lock and remove what was left.
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace zarvi::platform {

// Opens the regular file `name` of the folder open as `folder_fd` (never through a link, never
// waiting on a FIFO) and takes its lock without waiting. The descriptor comes back only when the
// lock was free and the name still leads to the file that was locked: nothing removed or replaced
// it in between. While the descriptor is held no other process can take the lock; anything else
// (a lock in use, a name that moved, a file that cannot be opened) gives an invalid descriptor.
[[nodiscard]] base::UniqueFd lock_if_abandoned(int folder_fd, const std::string& name);

}  // namespace zarvi::platform
