// Running test code as a user that is not the superuser, and as one that owns none of the files
// the test made: ids that no account of the machine has. The test machine runs as root, where the
// kernel lets every write through; what an ordinary user may do is seen only by dropping to one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "support/child_process.h"

namespace zarvi::testing {

// Ids (used as user and group id alike) that no account has; `unused` checks the user database.
inline constexpr uid_t kWriterId = 2'147'000'101;
inline constexpr uid_t kOtherUserId = 2'147'000'102;
[[nodiscard]] bool unused(uid_t id);

// Runs `body` in a forked copy of the test (ChildProcess::fork_running) that has dropped every
// privilege to user and group `id`, with no supplementary groups. Only for a superuser test.
[[nodiscard]] Result<ChildProcess> fork_as_user(uid_t id, const std::function<int()>& body);

// Gives `path`, and everything below it when it is a folder, to user and group `id` (links
// themselves, not what they name).
void give_to(const std::filesystem::path& path, uid_t id);

}  // namespace zarvi::testing
