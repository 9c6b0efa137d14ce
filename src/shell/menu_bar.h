// The GTK form of an application menu: a menu bar above a window's webview with the menu's
// accelerators bound to the window. Private to the shell.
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

// Puts `menu` above the webview of `window` in place of the menu bar it has (none: added),
// keeping the webview's size: the window grows or shrinks by the difference in bar height.
void install_menu_bar(const std::shared_ptr<WindowImpl>& window, const Menu& menu, const MenuBarActions& actions);

// The height the menu bar of the window `toplevel` takes from its content (0 without one).
[[nodiscard]] int menu_bar_height(GtkWidget* toplevel);

}  // namespace zarvi::shell
