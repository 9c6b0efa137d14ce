// The merged application menu: its order with the default menu and with other default layouts,
// and the parts that follow the page's data (lists, accelerators, check marks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_build.h"
#include "shell/menu.h"

namespace zarvi::app {
namespace {

using shell::MenuEntry;

// One line per entry: "Top/Sub/Text [id] accelerator *" (the star for a check mark).
void outline(const std::vector<MenuEntry>& entries, const std::string& path, std::vector<std::string>& lines) {
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case MenuEntry::Kind::Separator: lines.push_back(path + "---"); break;
      case MenuEntry::Kind::Item:
        // The accelerator is optional and is dereferenced only when set; without one the line ends
        // at the bracket after the id.
        lines.push_back(path + e.item.text + " [" + e.item.id + "]" + (e.item.accelerator ? " " + *e.item.accelerator : ""));
        break;
      case MenuEntry::Kind::Check:
        lines.push_back(path + e.check.text + " [" + e.check.id + "]" + (e.check.checked == shell::Checked::Yes ? " *" : ""));
        break;
      case MenuEntry::Kind::Native: lines.push_back(path + e.native.text + " (native)"); break;
      case MenuEntry::Kind::Submenu:
        // A submenu first gets a line of its own, marked by the trailing slash, and then passes
        // its path down. Zoom In inside Zoom inside View thus reads "View/Zoom/Zoom In
        // [zarvi-zoom:1] CmdOrCtrl+=", and an empty submenu still shows as one line.
        lines.push_back(path + e.submenu.text + "/");
        outline(e.submenu.entries, path + e.submenu.text + "/", lines);
        break;
    }
  }
}

// Gives the outline of the whole menu, or of the part whose lines begin with the given prefix. The
// line equal to the prefix is dropped: "View/" leaves out the heading "View/" but keeps "View/---"
// and "View/Zoom/".
std::vector<std::string> outline_of(const shell::Menu& menu, std::string_view only = {}) {
  std::vector<std::string> lines;
  outline(menu.entries, "", lines);
  if (only.empty()) return lines;
  std::erase_if(lines, [&](const std::string& line) { return line == only || !line.starts_with(only); });
  return lines;
}

// Looks at the top level alone, so two menus with the same headings compare equal whatever their
// submenus hold.
std::vector<std::string> top_level(const shell::Menu& menu) {
  std::vector<std::string> texts;
  for (const MenuEntry& e : menu.entries) texts.push_back(e.text());
  return texts;
}

// Makes a layout of empty submenus, so whatever a merged menu holds inside them was put there by
// menu_build. The list is taken by value because its strings are moved out.
shell::Menu menu_of(std::vector<std::string> submenus) {
  shell::Menu menu;
  for (std::string& text : submenus) {
    menu.entries.push_back(MenuEntry::of(shell::Submenu{.text = std::move(text), .entries = {}}));
  }
  return menu;
}

// The menus that menu_build adds find their place by looking for View, Window and Help in the
// layout it is given, so the rows differ in which of these are present.
TEST(MenuBuild, MergesIntoEachDefaultLayoutInTheSameOrder) {
  struct Case {
    const char* name;
    shell::Menu base;
    std::vector<std::string> top;
  };
  // Go and Tools come right after an existing View, else after Window, else at the front. A
  // missing View is added after Tools. Without a Window there is a separate Exports menu just
  // before Help, as in the "no Window" and "none" rows. The program's Help comes last in each row.
  const Case cases[] = {
      {"shell default", shell::default_menu(), {"File", "Edit", "Window", "Go", "Tools", "View", "Help"}},
      {"with View", menu_of({"File", "View", "Window", "Help"}), {"File", "View", "Go", "Tools", "Window", "Help"}},
      {"no Window", menu_of({"File", "View"}), {"File", "View", "Go", "Tools", "Exports", "Help"}},
      {"two Help: the later goes", menu_of({"Help", "Window", "Help"}), {"Help", "Window", "Go", "Tools", "View", "Help"}},
      {"none", shell::Menu{}, {"Go", "Tools", "View", "Exports", "Help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<shell::Menu> menu = menu_build(MenuData{}, c.base);
    ASSERT_TRUE(menu.has_value()) << menu.error();
    EXPECT_EQ(top_level(*menu), c.top);
  }
  // The program's Help replaces the default one; the first of two stays as it was.
  const Result<shell::Menu> two_help = menu_build(MenuData{}, menu_of({"Help", "Window", "Help"}));
  // Both ends of the entries are read below, so a failed build has to end the test here.
  ASSERT_TRUE(two_help.has_value());
  // The layout's submenus start out empty, so an empty first Help shows that nothing was merged
  // into it, while the last entry is the program's own.
  EXPECT_TRUE(two_help->entries.front().submenu.entries.empty());
  EXPECT_EQ(two_help->entries.back().submenu.entries.front().item.text, "Quickstart");
  // A default View gets a separator, Zoom and Appearance at its end.
  const Result<shell::Menu> with_view = menu_build(MenuData{}, menu_of({"View"}));
  ASSERT_TRUE(with_view.has_value());
  // The separator is expected although this View has nothing above it to separate.
  EXPECT_EQ(outline_of(*with_view, "View/"),
            (std::vector<std::string>{"View/---", "View/Zoom/", "View/Zoom/Zoom In [zarvi-zoom:1] CmdOrCtrl+=",
                                      "View/Zoom/Zoom Out [zarvi-zoom:-1] CmdOrCtrl+-",
                                      "View/Zoom/Actual Size [zarvi-zoom:0] CmdOrCtrl+0", "View/Appearance/",
                                      "View/Appearance/Light [zarvi-theme:light]",
                                      "View/Appearance/Dark [zarvi-theme:dark]",
                                      "View/Appearance/Brand [zarvi-theme:brand]"}));
}

// Compares the complete outline, so a changed order, id, accelerator or separator anywhere in the
// menu fails here. With empty lists, Projects and Utilities hold just their "All" entry with no
// separator, Tools stays as an empty submenu, and no appearance is checked.
TEST(MenuBuild, TheStartMenuFromEmptyData) {
  // Leaves out the layout argument; the top level comes out in the same order as in the "shell
  // default" row above.
  const Result<shell::Menu> menu = menu_build(MenuData{});
  ASSERT_TRUE(menu.has_value()) << menu.error();
  EXPECT_EQ(outline_of(*menu),
            (std::vector<std::string>{
                "File/", "File/Quit (native)",
                "Edit/", "Edit/Undo (native)", "Edit/Redo (native)", "Edit/---", "Edit/Cut (native)",
                "Edit/Copy (native)", "Edit/Paste (native)", "Edit/Select All (native)",
                "Window/", "Window/Minimize (native)", "Window/Open Exports Folder [open_exports]",
                "Go/", "Go/Home [zarvi:#/] CmdOrCtrl+Shift+H",
                "Go/Projects/", "Go/Projects/All Projects [zarvi:#/p] CmdOrCtrl+Shift+P",
                "Go/Utilities/", "Go/Utilities/All Utilities [zarvi:#/u] CmdOrCtrl+Shift+U",
                "Go/---", "Go/Assets [zarvi:#/a]", "Go/Dashboard [zarvi:#/d]", "Go/Batch [zarvi:#/batch]",
                "Go/Colour Lab [zarvi:#/lab]", "Go/Verify a File [zarvi:#/valid]", "Go/Unpack a PDF [zarvi:#/unpack]",
                "Go/---", "Go/Set Up Your Brand [zarvi:#/start] CmdOrCtrl+Shift+B",
                "Go/Profile & Settings [zarvi:#/profile] CmdOrCtrl+,",
                "Tools/",
                "View/", "View/Zoom/", "View/Zoom/Zoom In [zarvi-zoom:1] CmdOrCtrl+=",
                "View/Zoom/Zoom Out [zarvi-zoom:-1] CmdOrCtrl+-", "View/Zoom/Actual Size [zarvi-zoom:0] CmdOrCtrl+0",
                "View/Appearance/", "View/Appearance/Light [zarvi-theme:light]",
                "View/Appearance/Dark [zarvi-theme:dark]", "View/Appearance/Brand [zarvi-theme:brand]",
                "Help/", "Help/Quickstart [zarvi:#/docs/quickstart]", "Help/Documentation [zarvi:#/docs/index]",
                "Help/Ask Zarvi [zarvi:#/ask]", "Help/---",
                "Help/Check for Updates [zarvi:#/profile?focus=instance-section&check=updates]", "Help/---",
                "Help/About Zarvi [zarvi:#/docs/index]"}));
}

TEST(MenuBuild, ListsFollowThePagesData) {
  // Tools has two entries, to show that the first is treated differently from the second; the
  // other lists need just one to bring out their separator.
  const MenuData data{.theme = "dark",
                      .tools = {{"qr", "QR Code"}, {"chart", "Chart"}},
                      .utilities = {{"redact", "Redact"}},
                      .folders = {{"7", "Seven"}}};
  const Result<shell::Menu> menu = menu_build(data);
  ASSERT_TRUE(menu.has_value()) << menu.error();
  // The entries keep the order of the data, and the shortcut goes to the first of them, so
  // reordering the tools moves CmdOrCtrl+N to another one.
  EXPECT_EQ(outline_of(*menu, "Tools/"), (std::vector<std::string>{"Tools/QR Code [zarvi:#/tool/qr] CmdOrCtrl+N",
                                                                    "Tools/Chart [zarvi:#/tool/chart]"}));
  EXPECT_EQ(outline_of(*menu, "Go/Projects/"),
            (std::vector<std::string>{"Go/Projects/All Projects [zarvi:#/p] CmdOrCtrl+Shift+P", "Go/Projects/---",
                                      "Go/Projects/Seven [zarvi:#/p/7]"}));
  // A utility opens under #/tool/ like a tool, not under #/u/, whereas a folder opens under #/p/
  // with its id.
  EXPECT_EQ(outline_of(*menu, "Go/Utilities/"),
            (std::vector<std::string>{"Go/Utilities/All Utilities [zarvi:#/u] CmdOrCtrl+Shift+U", "Go/Utilities/---",
                                      "Go/Utilities/Redact [zarvi:#/tool/redact]"}));
  // The full text of the entry serves as the prefix here, which picks out its single line with the
  // star at the end.
  EXPECT_EQ(outline_of(*menu, "View/Appearance/Dark"),
            (std::vector<std::string>{"View/Appearance/Dark [zarvi-theme:dark] *"}));

  // The theme must match exactly.
  for (const char* theme : {"Dark", " dark", ""}) {
    const Result<shell::Menu> other = menu_build(MenuData{.theme = theme, .tools = {}, .utilities = {}, .folders = {}});
    ASSERT_TRUE(other.has_value());
    // A theme that matches no entry is not an error: the menu is still built, and the three
    // appearances are all left unchecked.
    for (const std::string& line : outline_of(*other, "View/Appearance/")) EXPECT_FALSE(line.ends_with(" *")) << theme;
  }
}

TEST(MenuAccelerators, ReadAsGtkAcceleratorsAndKeepThePagesEditingKeys) {
  struct Case {
    const char* accelerator;
    const char* gtk;  // or the start of the error
    bool editing;
  };
  // Letters come out in lower case and punctuation by its GTK key name, such as comma for ",". A
  // plus sign both separates and can be the key: "Ctrl++" gives plus, while "CmdOrCtrl+" ends at
  // the separator and names no key. Control with C is an editing key, but adding Alt makes it an
  // ordinary one.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+H", "<Control><Shift>h", false}, {"CmdOrCtrl+,", "<Control>comma", false},
      {"CmdOrCtrl+=", "<Control>equal", false},           {"CmdOrCtrl+-", "<Control>minus", false},
      {"CmdOrCtrl+0", "<Control>0", false},               {"CmdOrCtrl+N", "<Control>n", false},
      {"CmdOrCtrl+Q", "<Control>q", false},               {"CmdOrCtrl+Plus", "<Control>plus", false},
      {"Ctrl++", "<Control>plus", false},                 {"Alt+F4", "<Alt>F4", false},
      {"CmdOrCtrl+C", "<Control>c", true},                {"CmdOrCtrl+Shift+Z", "<Control><Shift>z", true},
      {"Ctrl+A", "<Control>a", true},                     {"Ctrl+Alt+C", "<Control><Alt>c", false},
      {"Hyper+X", "unknown modifier `Hyper`", false},     {"CmdOrCtrl+", "the accelerator `CmdOrCtrl+` names no key", false},
      {"CmdOrCtrl+Nope", "unknown key `Nope`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accelerator);
    const Result<std::string> gtk = shell::gtk_accelerator_text(c.accelerator);
    if (gtk) {
      EXPECT_EQ(*gtk, c.gtk);
      // Takes the translated text, not the page's spelling, so it can be asked only after a
      // successful translation; the editing column is not read for the error rows.
      EXPECT_EQ(shell::takes_editing_key(*gtk), c.editing);
    } else {
      // An accelerator that was expected to work but fails lands here too, and its GTK text then
      // does not match the start of the error.
      EXPECT_TRUE(gtk.error().starts_with(c.gtk)) << gtk.error();
    }
  }
}

}  // namespace
}  // namespace zarvi::app
