/*
 * Turns the page's lists into submenus and merges them into a base menu. Each item carries its
 * action in its id, as a prefix and a value, which menu_hook_script() later splits again; so the
 * prefixes here and there must agree. The merge finds the base menu's Window, View and Help
 * submenus by exact title and has a fallback for a missing Window or View.
 */
#include "app/menu_build.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace zarvi::app {

namespace {

using shell::CheckItem;
using shell::Checked;
using shell::Menu;
using Entry = shell::MenuEntry;
using shell::MenuItem;
using shell::Separator;
using shell::Submenu;

Entry separator() { return Entry::of(Separator{}); }

Entry submenu(std::string text, std::vector<Entry> entries) {
  return Entry::of(Submenu{.text = std::move(text), .entries = std::move(entries)});
}

// "All …" first, then, when there is any, a separator and one item per entry.
Entry listed(std::string text, Entry all, const std::vector<app::MenuEntry>& entries, std::string_view prefix) {
  std::vector<Entry> items{std::move(all)};
  // An empty list leaves only the "All" item, without a dangling separator.
  if (!entries.empty()) items.push_back(separator());
  for (const app::MenuEntry& entry : entries) {
    // The prefix and the entry's id form the route: "#/p/" and id "7" give "#/p/7", and so the
    // item id "zarvi:#/p/7".
    items.push_back(menu_item_with_route(entry.name, std::string(prefix) + entry.id));
  }
  return submenu(std::move(text), std::move(items));
}

Entry go_menu(const MenuData& data) {
  return submenu(
      "Go", {
                menu_item_with_route("Home", "#/", "CmdOrCtrl+Shift+H"),
                listed("Projects", menu_item_with_route("All Projects", "#/p", "CmdOrCtrl+Shift+P"), data.folders, "#/p/"),
                listed("Utilities", menu_item_with_route("All Utilities", "#/u", "CmdOrCtrl+Shift+U"), data.utilities,
                       "#/tool/"),
                separator(),
                menu_item_with_route("Assets", "#/a"),
                menu_item_with_route("Dashboard", "#/d"),
                menu_item_with_route("Batch", "#/batch"),
                menu_item_with_route("Colour Lab", "#/lab"),
                menu_item_with_route("Verify a File", "#/valid"),
                menu_item_with_route("Unpack a PDF", "#/unpack"),
                separator(),
                menu_item_with_route("Set Up Your Brand", "#/start", "CmdOrCtrl+Shift+B"),
                menu_item_with_route("Profile & Settings", "#/profile", "CmdOrCtrl+,"),
            });
}

Entry tools_menu(const MenuData& data) {
  std::vector<Entry> items;
  for (const app::MenuEntry& tool : data.tools) {
    std::optional<std::string> accelerator;
    // Only the first tool gets the shortcut, since the list is empty only before it is added; a
    // second item must not claim the same keys.
    if (items.empty()) accelerator = "CmdOrCtrl+N";
    items.push_back(menu_item_with_route(tool.name, "#/tool/" + tool.id, std::move(accelerator)));
  }
  return submenu("Tools", std::move(items));
}

Entry zoom_menu() {
  // The number after the colon is the step handed to the page, so it has to stay a signed decimal
  // number that zoom_step() accepts.
  return submenu("Zoom", {
                             Entry::of(MenuItem{.id = "zarvi-zoom:1", .text = "Zoom In", .accelerator = "CmdOrCtrl+="}),
                             Entry::of(MenuItem{.id = "zarvi-zoom:-1", .text = "Zoom Out", .accelerator = "CmdOrCtrl+-"}),
                             Entry::of(MenuItem{.id = "zarvi-zoom:0", .text = "Actual Size", .accelerator = "CmdOrCtrl+0"}),
                         });
}

Entry appearance_menu(const MenuData& data) {
  const auto theme = [&](std::string text, const std::string& value) {
    // The mark is set by exact comparison, so an empty or unknown theme leaves all three items
    // unmarked.
    return Entry::of(CheckItem{.id = "zarvi-theme:" + value,
                                   .text = std::move(text),
                                   .checked = data.theme == value ? Checked::Yes : Checked::No});
  };
  return submenu("Appearance", {theme("Light", "light"), theme("Dark", "dark"), theme("Brand", "brand")});
}

Entry help_menu() {
  return submenu("Help", {
                             menu_item_with_route("Quickstart", "#/docs/quickstart"),
                             menu_item_with_route("Documentation", "#/docs/index"),
                             menu_item_with_route("Ask Zarvi", "#/ask"),
                             separator(),
                             menu_item_with_route("Check for Updates", "#/profile?focus=instance-section&check=updates"),
                             separator(),
                             menu_item_with_route("About Zarvi", "#/docs/index"),
                         });
}

Entry open_exports_item() {
  return Entry::of(MenuItem{.id = std::string(kOpenExportsId), .text = "Open Exports Folder"});
}

}  // namespace

Entry menu_item_with_route(std::string text, std::string_view route, std::optional<std::string> accelerator) {
  return Entry::of(
      MenuItem{.id = "zarvi:" + std::string(route), .text = std::move(text), .accelerator = std::move(accelerator)});
}

Result<Menu> menu_build(const MenuData& data) { return menu_build(data, shell::default_menu()); }

Result<Menu> menu_build(const MenuData& data, Menu base) {
  Entry go = go_menu(data);
  Entry tools = tools_menu(data);
  Entry zoom = zoom_menu();
  Entry appearance = appearance_menu(data);
  Entry help = help_menu();

  // The loop changes only the insides of submenus and notes positions. Inserting into the top
  // level here would shift the indexes and could invalidate the references to the title and
  // entries.
  std::vector<Entry>& top = base.entries;
  bool window_found = false;
  std::optional<std::size_t> after_view;
  std::optional<std::size_t> default_help;
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (!top[i].is_submenu()) continue;
    const std::string& text = top[i].submenu.text;
    std::vector<Entry>& entries = top[i].submenu.entries;
    if (text == "Window") {
      entries.push_back(open_exports_item());
      window_found = true;
    } else if (text == "View") {
      entries.push_back(separator());
      // Copied, not moved, so that both stay whole if another submenu is titled "View".
      entries.push_back(zoom);
      entries.push_back(appearance);
      after_view = i + 1;
    } else if (text == "Help") {
      default_help = i;
    }
  }
  // Inserting at or before the default Help moves it one place right, so its noted index must
  // follow. With File, View, Window, Help the index starts at 3; Go goes in at 2 and Tools at 3,
  // which raises it to 4 and then 5.
  const auto insert_at = [&](std::size_t position, Entry entry) {
    if (default_help && *default_help >= position) ++*default_help;
    top.insert(top.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  };
  if (after_view) {
    insert_at(*after_view, std::move(go));
    // One further on, because Go now takes the place right after View.
    insert_at(*after_view + 1, std::move(tools));
  } else {
    // Without a View submenu the program's menus go to the end, and a View is made to hold Zoom
    // and Appearance. Appending leaves the noted Help index valid.
    top.push_back(std::move(go));
    top.push_back(std::move(tools));
    top.push_back(submenu("View", {std::move(zoom), std::move(appearance)}));
  }
  // Keeps the exports folder reachable when the base menu has no Window submenu.
  if (!window_found) top.push_back(submenu("Exports", {open_exports_item()}));
  // Removed only after the insertions, with the adjusted index; the program's own Help then goes
  // last.
  if (default_help) top.erase(top.begin() + static_cast<std::ptrdiff_t>(*default_help));
  top.push_back(std::move(help));
  return base;
}

}  // namespace zarvi::app
