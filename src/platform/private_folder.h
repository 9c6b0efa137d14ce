// A folder that only this user can enter, for rendezvous files (the single-instance lock and
// socket) that another user must neither read, replace nor plant in advance.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace zarvi::platform {

// Creates `folder` with mode 0700 when it is missing (its parent must exist). An existing one is
// accepted only when it is a real folder (not a link), owned by the effective user, with no
// permission bits for group or others; it is never changed. Errors name the folder and why.
[[nodiscard]] Result<void> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace zarvi::platform
