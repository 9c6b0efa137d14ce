// Hexadecimal digits: the two digit tables and the value of one digit, inline so that scanners
// and encoders keep them in their loops.
#pragma once

namespace zarvi::base {

inline constexpr char kHexDigitsLower[] = "0123456789abcdef";
inline constexpr char kHexDigitsUpper[] = "0123456789ABCDEF";

// The value of the hex digit `c` in either case, or -1 when `c` is none.
[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace zarvi::base
