/*
 * Finds a menu item by comparing ids exactly, case included, in table order.
 */
#include "desktop_integration/tray_menu.h"

namespace zarvi::desktop_integration {

std::optional<TrayItem> tray_item_from_id(std::string_view id) {
  for (const TrayItemEntry& entry : kTrayItems) {
    if (entry.id == id) return entry.item;
  }
  return std::nullopt;
}

}  // namespace zarvi::desktop_integration
