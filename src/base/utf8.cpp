#include "base/utf8.h"

#include <cstddef>

namespace zarvi::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at` (Unicode Table 3-7), or 0 when it is ill-formed;
// then `subpart` is the length of its maximal subpart (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t at, std::size_t& subpart) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  subpart = 1;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // C0, C1, F5–FF and stray continuation bytes never start a sequence
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (byte(at + i) < low || byte(at + i) > high) return 0;
    subpart = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0, subpart = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at, subpart);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0, subpart = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at, subpart);
    if (length == 0) {
      out += kReplacement;
      at += subpart;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace zarvi::base
