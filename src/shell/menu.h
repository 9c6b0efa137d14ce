// An application menu as plain data: submenus, items with an id, check items, separators and the
// shell's own actions (quit, the editing commands, minimize). The shell turns it into a menu bar
// of every on-screen window; clicks on items with an id reach the application's menu-event
// handler. Accelerators are written "CmdOrCtrl+Shift+H" and bound when the menu is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::shell {

// Done by the shell itself; they reach no menu-event handler. The editing commands act on the
// webview of the window whose menu was clicked.
enum class NativeAction { Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize };

enum class Checked { Yes, No };

struct MenuEntry;

struct Submenu {
  std::string text;
  std::vector<MenuEntry> entries;
};

struct MenuItem {
  std::string id;
  std::string text;
  std::optional<std::string> accelerator{};
};

struct CheckItem {
  std::string id;
  std::string text;
  Checked checked = Checked::No;
};

struct NativeItem {
  NativeAction action = NativeAction::Quit;
  std::string text;
  // Shown beside the item; bound as a window accelerator only when it takes none of the page's
  // editing keys.
  std::optional<std::string> accelerator{};
};

struct Separator {};

struct MenuEntry {
  enum class Kind { Item, Check, Native, Separator, Submenu };
  Kind kind = Kind::Separator;
  MenuItem item{};
  CheckItem check{};
  NativeItem native{};
  Submenu submenu{};

  [[nodiscard]] static MenuEntry of(MenuItem item);
  [[nodiscard]] static MenuEntry of(CheckItem check);
  [[nodiscard]] static MenuEntry of(NativeItem native);
  [[nodiscard]] static MenuEntry of(Separator);
  [[nodiscard]] static MenuEntry of(Submenu submenu);

  [[nodiscard]] bool is_submenu() const noexcept { return kind == Kind::Submenu; }
  // The visible text (empty for a separator).
  [[nodiscard]] const std::string& text() const noexcept;
};

// The top level of a menu bar: its entries left to right.
struct Menu {
  std::vector<MenuEntry> entries;
};

// The shell's default application menu, built afresh on every call: "File" (Quit, Ctrl+Q),
// "Edit" (Undo, Redo, Cut, Copy, Paste, Select All: no window accelerators, so the page's own
// editing keys keep working), "Window" (Minimize) and an empty "Help".
[[nodiscard]] Menu default_menu();

// "CmdOrCtrl+Shift+H" as GTK's accelerator text ("<Control><Shift>h"), or why it is not one.
[[nodiscard]] Result<std::string> gtk_accelerator_text(std::string_view accelerator);

// True for the keys a page's editing needs (Ctrl+A/C/V/X/Y/Z, with or without Shift): a window
// accelerator on one of them would take the key before the page sees it.
[[nodiscard]] bool takes_editing_key(std::string_view gtk_accelerator);

}  // namespace zarvi::shell
