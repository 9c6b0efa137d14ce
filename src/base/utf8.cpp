/*
 * Checks, repairs, decodes and encodes UTF-8, and trims Unicode white space. is_valid_utf8 and
 * utf8_lossy both step through the bytes with sequence_length, which applies the strict rules.
 * Trimming walks with decode_code_point instead, which tests only the lead and continuation bit
 * patterns and falls back to a single byte.
 */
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

  // Only the second byte has a narrowed range. `subpart` grows after a byte is accepted, so for E2
  // 82 41 it ends at 2 and the 41 is left to start its own sequence.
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
  // Enough for valid input; ill-formed input may need more, since one bad byte can become three.
  out.reserve(bytes.size());
  for (std::size_t at = 0, subpart = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at, subpart);
    if (length == 0) {
      out += kReplacement;
      // `subpart` is at least 1, so the loop moves on. E2 82 41 gives one U+FFFD followed by "A".
      at += subpart;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

// `pos` must be less than `text.size()`, as the lead byte is read unchecked.
CodePoint decode_code_point(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || pos + length > text.size()) return {lead, 1};
  // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and the value goes
  // from 0x2 to 0x82 to 0x20AC.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For U+20AC the three bytes are E0 | 2, 80 | 2 and 80 | 2C, giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into `text` and lives no longer than its storage.
std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const CodePoint first = decode_code_point(text, 0);
    if (!is_unicode_white_space(first.value)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    // The last code point starts at the last byte that is not a continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const CodePoint last = decode_code_point(text, start);
    // A broken sequence decodes as its first byte alone and does not reach the end of the text.
    // Removing that length from the back would cut a different byte, so trimming stops.
    if (start + last.length != text.size() || !is_unicode_white_space(last.value)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

}  // namespace zarvi::base
