// The tray icon as the user meets it: its id, tooltip and the four menu items in their order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace zarvi::desktop_integration {

enum class TrayItem { LensQr, LensColor, Open, Quit };

struct TrayItemEntry {
  TrayItem item;
  std::string_view id;
  std::string_view text;
};

inline constexpr std::string_view kTrayId = "zarvi-tray";
inline constexpr std::string_view kTrayTooltip = "Zarvi";

// In menu order; all enabled, none with an accelerator.
inline constexpr std::array<TrayItemEntry, 4> kTrayItems{{
    {TrayItem::LensQr, "lens-qr", "QR code from clipboard"},
    {TrayItem::LensColor, "lens-color", "Colour Lab from clipboard"},
    {TrayItem::Open, "open", "Open Zarvi"},
    {TrayItem::Quit, "quit", "Quit"},
}};

[[nodiscard]] std::optional<TrayItem> tray_item_from_id(std::string_view id);

}  // namespace zarvi::desktop_integration
