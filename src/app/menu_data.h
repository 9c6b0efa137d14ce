// What the page sends for the application menu: the colour theme to mark and its tools,
// utilities and project folders. Read from an object or from an array of the fields in order.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "base/json_read.h"

namespace zarvi::app {

struct MenuEntry {
  std::string id;
  std::string name;
};

inline auto json_record(std::type_identity<MenuEntry>) {
  return base::record("MenuEntry", base::field("id", &MenuEntry::id), base::field("name", &MenuEntry::name));
}

struct MenuData {
  std::string theme;
  std::vector<MenuEntry> tools;
  std::vector<MenuEntry> utilities;
  std::vector<MenuEntry> folders;
};

inline auto json_record(std::type_identity<MenuData>) {
  using base::WhenAbsent;
  return base::record("MenuData", base::field("theme", &MenuData::theme, WhenAbsent::UseDefault),
                      base::field("tools", &MenuData::tools, WhenAbsent::UseDefault),
                      base::field("utilities", &MenuData::utilities, WhenAbsent::UseDefault),
                      base::field("folders", &MenuData::folders, WhenAbsent::UseDefault));
}

}  // namespace zarvi::app
