// The application menu of the graphical run: the program's own submenus (Go with Projects and
// Utilities, Tools, Zoom, Appearance, Help and the Open Exports Folder item) built from the page's
// menu data and merged into the shell's default menu.
#pragma once

#include <string>
#include <string_view>

#include "app/menu_data.h"
#include "base/result.h"
#include "shell/menu.h"

namespace zarvi::app {

inline constexpr std::string_view kOpenExportsId = "open_exports";

// A plain item whose id is "zarvi:" followed by `route`.
[[nodiscard]] shell::MenuEntry menu_item_with_route(std::string text, std::string_view route,
                                                    std::optional<std::string> accelerator = {});

// The menu for `data`, merged into `base` (the shell's default menu when not given).
[[nodiscard]] Result<shell::Menu> menu_build(const MenuData& data);
[[nodiscard]] Result<shell::Menu> menu_build(const MenuData& data, shell::Menu base);

}  // namespace zarvi::app
