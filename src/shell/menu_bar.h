// The GTK form of an application menu: a menu bar above a window's webview, hidden until the
// menu key (F10) shows it and gone again when its menus close, so the window is all page; the
// menu's accelerators are bound to the window whether the bar shows or not. Private to the shell.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/menu.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

struct MenuBarActions {
  // A click on an item with an id (plain or check item).
  std::function<void(const std::string& id)> on_item;
  std::function<void()> on_quit;
};

// Every accelerator of `menu` is one GTK knows; the menu is then safe to install.
[[nodiscard]] Result<void> check_menu(const Menu& menu);

// Puts `menu` above the webview of `window` in place of the menu bar it has (none: added).
void install_menu_bar(const std::shared_ptr<WindowImpl>& window, const Menu& menu, const MenuBarActions& actions);

}  // namespace zarvi::shell
