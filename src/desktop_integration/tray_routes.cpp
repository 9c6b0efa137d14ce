/*
 * Turns raw clipboard text into page routes. Both builders trim Unicode white space first and
 * percent-encode whatever they insert, so the clipboard cannot add route syntax of its own. The QR
 * route can be absent, while the colour route falls back to the plain lab page.
 */
#include "desktop_integration/tray_routes.h"

#include <algorithm>

#include "base/percent_encoding.h"
#include "base/utf8.h"

namespace zarvi::desktop_integration {

namespace {

// The first `count` code points of `text` (a cut-off sequence counts as one, as it is walked).
std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    // Moves by whole code points, so the cut never falls inside a UTF-8 sequence.
    pos += base::decode_code_point(text, pos).length;
  }
  return text.substr(0, pos);
}

bool is_hex_colour(std::string_view text) {
  if (!text.starts_with('#')) return false;
  const std::string_view digits = text.substr(1);
  const std::size_t n = digits.size();
  // With the "#" removed, "#12345" leaves five digits and is refused here.
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  return std::ranges::all_of(digits, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

std::optional<std::string> qr_code_route(std::string_view clipboard_text) {
  const std::string_view text = base::trim_unicode_white_space(clipboard_text);
  if (text.empty()) return std::nullopt;
  // The cut comes before the encoding, so the limit counts characters and no "%XX" escape is
  // split.
  return "#/tool/qr-code?url=" + base::percent_encode(first_code_points(text, kQrTextLimit));
}

std::string colour_lab_route(std::string_view clipboard_text) {
  const std::string_view text = base::trim_unicode_white_space(clipboard_text);
  if (!is_hex_colour(text)) return "#/lab";
  return "#/lab?c=" + base::percent_encode(text);
}

}  // namespace zarvi::desktop_integration
