// Path handling in front of the file-system scope: refusing parent-folder components, and
// resolving a path the way the kernel will (every symbolic link followed) even when its last
// components do not exist yet, so that scope checks compare the place a command will really touch.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zarvi::context {

// Fails with "cannot traverse directory, rewrite the path without the use of `../`" when any
// "/"-separated component of `path` is "..". File-system commands report it as an argument error.
[[nodiscard]] Result<void> reject_parent_traversal(std::string_view path);

// Resolves an absolute path component by component: links are followed (relative targets against
// their folder, absolute ones from the root), "." and empty components dropped. From the first
// component that does not exist (or cannot be examined), the rest is appended as written. Fails
// on a link loop, on a link target that climbs ("..") out of a missing folder, and on a relative
// path.
[[nodiscard]] Result<std::filesystem::path> resolve_links(const std::filesystem::path& absolute);

}  // namespace zarvi::context
