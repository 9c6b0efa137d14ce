// What a click on the program's menu items does: "open_exports" opens Downloads/Zarvi with the
// desktop's default handler; navigation, theme and zoom items become calls of the page's hooks
// `window.__zarviMenu` and `window.__zarviZoom` in the application's first window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"

namespace zarvi::app {

// The hook call for the item `id`, or nullopt for an id that calls none (also a zoom step that is
// no signed 32-bit decimal number).
[[nodiscard]] std::optional<std::string> menu_hook_script(std::string_view id);

// Downloads/Zarvi.
[[nodiscard]] Result<std::filesystem::path> exports_folder();

// The menu-event handler; never reports anything.
void menu_on_event(shell::App& app, const shell::MenuEvent& event);

}  // namespace zarvi::app
