/*
 * Builds menu entries as tagged values and translates accelerator texts into the form GTK parses.
 * gtk_accelerator_text splits off the key, maps the modifier words through one table and hands the
 * key to gtk_key, which uses the other; words are lowered first, so the case of the input does not
 * matter. takes_editing_key reads the result of that translation, not the text an application
 * writes.
 */
#include "shell/menu.h"

#include <array>
#include <cctype>
#include <utility>

namespace zarvi::shell {

namespace {

// The cast to unsigned char matters: tolower is undefined for most negative values, and bytes
// above 127 can be negative as plain char.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One row of the two tables below; lookups use lowered input, so a name with a capital would never
// match.
struct Named {
  std::string_view name;  // lower case
  std::string_view gtk;
};

// Modifier words of the accelerator texts. Command keys do not exist here: "Cmd" is the Super key.
constexpr std::array kModifiers{
    Named{"cmdorctrl", "<Control>"}, Named{"commandorcontrol", "<Control>"}, Named{"ctrl", "<Control>"},
    Named{"control", "<Control>"},   Named{"shift", "<Shift>"},             Named{"alt", "<Alt>"},
    Named{"option", "<Alt>"},        Named{"super", "<Super>"},             Named{"cmd", "<Super>"},
    Named{"command", "<Super>"},
};

// Keys by their character or name, as GDK names them.
constexpr std::array kKeys{
    Named{"=", "equal"},        Named{"-", "minus"},          Named{",", "comma"},         Named{".", "period"},
    Named{"/", "slash"},        Named{";", "semicolon"},      Named{"'", "apostrophe"},    Named{"[", "bracketleft"},
    Named{"]", "bracketright"}, Named{"\\", "backslash"},     Named{"`", "grave"},         Named{"+", "plus"},
    Named{"plus", "plus"},      Named{"space", "space"},      Named{"tab", "Tab"},         Named{"enter", "Return"},
    Named{"return", "Return"},  Named{"escape", "Escape"},    Named{"esc", "Escape"},      Named{"backspace", "BackSpace"},
    Named{"delete", "Delete"},  Named{"insert", "Insert"},    Named{"up", "Up"},           Named{"down", "Down"},
    Named{"left", "Left"},      Named{"right", "Right"},      Named{"home", "Home"},       Named{"end", "End"},
    Named{"pageup", "Page_Up"}, Named{"pagedown", "Page_Down"},
};

// Single letters and digits are returned in lower case, then the table is tried, then the function
// keys. A lone "F" is therefore the letter f.
Result<std::string> gtk_key(std::string_view key) {
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return lower(key);
  const std::string name = lower(key);
  for (const Named& k : kKeys) {
    if (k.name == name) return std::string(k.gtk);
  }
  // At most two digits follow the f, so stoi cannot overflow. "f12" gives "F12"; "f0", "f05" and
  // "f25" are unknown keys.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    const std::string digits = name.substr(1);
    bool all_digits = true;
    for (char c : digits) all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
    if (all_digits && digits[0] != '0' && std::stoi(digits) <= 24) return "F" + digits;
  }
  return fail("unknown key `" + std::string(key) + "`");
}

}  // namespace

// Each overload with a payload fills only the member of its kind; the others stay at their
// defaults, so readers must look at kind first.
MenuEntry MenuEntry::of(MenuItem item) {
  MenuEntry entry;
  entry.kind = Kind::Item;
  entry.item = std::move(item);
  return entry;
}

MenuEntry MenuEntry::of(CheckItem check) {
  MenuEntry entry;
  entry.kind = Kind::Check;
  entry.check = std::move(check);
  return entry;
}

MenuEntry MenuEntry::of(NativeItem native) {
  MenuEntry entry;
  entry.kind = Kind::Native;
  entry.native = std::move(native);
  return entry;
}

// A default entry is a separator already.
MenuEntry MenuEntry::of(Separator) { return MenuEntry{}; }

MenuEntry MenuEntry::of(Submenu submenu) {
  MenuEntry entry;
  entry.kind = Kind::Submenu;
  entry.submenu = std::move(submenu);
  return entry;
}

const std::string& MenuEntry::text() const noexcept {
  switch (kind) {
    case Kind::Item: return item.text;
    case Kind::Check: return check.text;
    case Kind::Native: return native.text;
    case Kind::Submenu: return submenu.text;
    case Kind::Separator: break;
  }
  // The result is a reference, so the empty text needs storage that outlives the call.
  static const std::string kNone;
  return kNone;
}

Menu default_menu() {
  const auto native = [](NativeAction action, std::string text, std::optional<std::string> accelerator = {}) {
    return MenuEntry::of(NativeItem{.action = action, .text = std::move(text), .accelerator = std::move(accelerator)});
  };
  Menu menu;
  menu.entries.push_back(MenuEntry::of(Submenu{.text = "File", .entries = {native(NativeAction::Quit, "Quit", "CmdOrCtrl+Q")}}));
  menu.entries.push_back(MenuEntry::of(Submenu{
      .text = "Edit",
      .entries = {native(NativeAction::Undo, "Undo", "CmdOrCtrl+Z"), native(NativeAction::Redo, "Redo", "CmdOrCtrl+Shift+Z"),
                  MenuEntry::of(Separator{}), native(NativeAction::Cut, "Cut", "CmdOrCtrl+X"),
                  native(NativeAction::Copy, "Copy", "CmdOrCtrl+C"), native(NativeAction::Paste, "Paste", "CmdOrCtrl+V"),
                  native(NativeAction::SelectAll, "Select All", "CmdOrCtrl+A")}}));
  menu.entries.push_back(MenuEntry::of(Submenu{.text = "Window", .entries = {native(NativeAction::Minimize, "Minimize")}}));
  menu.entries.push_back(MenuEntry::of(Submenu{.text = "Help", .entries = {}}));
  return menu;
}

Result<std::string> gtk_accelerator_text(std::string_view accelerator) {
  if (accelerator.empty()) return fail("an empty accelerator");
  // The key is what follows the last '+', or '+' itself when the text ends in "++".
  std::size_t split = accelerator.rfind('+');
  // "CmdOrCtrl++" has its last '+' at 10 and another at 9, so split moves back to 9 and the key
  // becomes "+". "Ctrl+" and a lone "+" fall to the next branch and are refused.
  if (split != std::string_view::npos && split + 1 == accelerator.size() && split > 0 && accelerator[split - 1] == '+') {
    --split;
  } else if (split != std::string_view::npos && split + 1 == accelerator.size()) {
    return fail("the accelerator `" + std::string(accelerator) + "` names no key");
  }
  const std::string_view key = split == std::string_view::npos ? accelerator : accelerator.substr(split + 1);
  std::string text;
  std::string_view modifiers = split == std::string_view::npos ? std::string_view() : accelerator.substr(0, split);
  // Takes one word per round from the front: "Ctrl+Shift" gives "ctrl", then "shift", and the text
  // grows to "<Control><Shift>".
  while (!modifiers.empty()) {
    const std::size_t plus = modifiers.find('+');
    const std::string word = lower(modifiers.substr(0, plus));
    bool known = false;
    for (const Named& m : kModifiers) {
      if (m.name != word) continue;
      known = true;
      // Several words share one GTK name, so "Ctrl+Control+Q" yields a single <Control>.
      if (text.find(m.gtk) == std::string::npos) text.append(m.gtk);
    }
    if (!known) return fail("unknown modifier `" + std::string(modifiers.substr(0, plus)) + "` in `" + std::string(accelerator) + "`");
    modifiers = plus == std::string_view::npos ? std::string_view() : modifiers.substr(plus + 1);
  }
  Result<std::string> gtk = gtk_key(key);
  if (!gtk) return fail(gtk.error() + " in `" + std::string(accelerator) + "`");
  return text + *gtk;
}

bool takes_editing_key(std::string_view gtk_accelerator) {
  std::string modifiers;
  // Moves the leading groups in angle brackets into modifiers: "<Control><Shift>z" leaves "z".
  while (gtk_accelerator.starts_with('<')) {
    const std::size_t close = gtk_accelerator.find('>');
    if (close == std::string_view::npos) return false;
    modifiers.append(gtk_accelerator.substr(0, close + 1));
    gtk_accelerator.remove_prefix(close + 1);
  }
  // Comparing the whole string keeps out Alt and Super. Both orders of Control and Shift count,
  // since the translation keeps the order of the input.
  const bool control_only = modifiers == "<Control>" || modifiers == "<Control><Shift>" || modifiers == "<Shift><Control>";
  // The key must be one lower-case character, as gtk_key returns letters; "<Control>q" gives
  // false.
  return control_only && gtk_accelerator.size() == 1 && std::string_view("acvxyz").find(gtk_accelerator[0]) != std::string_view::npos;
}

}  // namespace zarvi::shell
