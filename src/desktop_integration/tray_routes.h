// The page routes that the tray's clipboard actions open, made from what the clipboard holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarvi::desktop_integration {

// Longer clipboard text is cut to this many code points before it becomes a QR code.
inline constexpr std::size_t kQrTextLimit = 2000;

// "#/tool/qr-code?url=" and the percent-encoded text (trimmed, cut to kQrTextLimit code points);
// absent when nothing but white space is left.
[[nodiscard]] std::optional<std::string> qr_code_route(std::string_view clipboard_text);

// "#/lab?c=" and the encoded colour when the trimmed text is "#" and 3, 4, 6 or 8 hex digits;
// "#/lab" for anything else.
[[nodiscard]] std::string colour_lab_route(std::string_view clipboard_text);

}  // namespace zarvi::desktop_integration
