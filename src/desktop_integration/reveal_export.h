// desktop_reveal_export: shows an export that the page noted in this run in the desktop's file
// manager, selected where the file manager can, else opens its folder with the default handler.
#pragma once

#include <string_view>

#include "base/result.h"
#include "desktop_integration/recent_exports.h"

namespace zarvi::desktop_integration {

// Null at once on success (nothing waits for a window). Errors: those of find_noted_export, or the
// start error of the default handler ("No such file or directory").
[[nodiscard]] Result<void> reveal_export(RecentExports& exports, std::string_view path);

}  // namespace zarvi::desktop_integration
