/*
 * Encoding is passed on to the base library, while decoding is done here to allow loose input. The
 * decoder collects six bits per character, writes three bytes for each four characters and handles
 * a short remainder after the loop.
 */
#include "native_transport/native_base64.h"

#include <cstdint>
#include <optional>

#include "base/base64.h"

namespace zarvi::native_transport {

namespace {

std::optional<std::uint8_t> sextet(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return std::nullopt;
}

bool is_skipped(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '='; }

}  // namespace

std::string native_base64_encode(std::string_view bytes) { return base::base64_encode(bytes); }

Result<std::string> native_base64_decode(std::string_view text) {
  std::string out;
  // Three bytes per full group and up to two for a short one: 7 characters reserve 1 * 3 + 2 = 5
  // bytes.
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;  // sextets in `bits`, 0 to 3
  for (const char c : text) {
    if (is_skipped(c)) continue;
    const auto value = sextet(c);
    if (!value) return fail("invalid base64");
    // "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
    bits = (bits << 6) | *value;
    if (++held == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      held = 0;
    }
  }
  // A short last group: three characters hold two bytes, two hold one, one holds none.
  if (held == 3) {
    // Three characters hold 18 bits, of which the low 2 are dropped: "TWE=" gives "Ma".
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  } else if (held == 2) {
    // Two characters hold 12 bits, of which the low 4 are dropped: "TQ==" gives "M".
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  }
  return out;
}

}  // namespace zarvi::native_transport
