/*
 * Turns bytes into percent-escaped text and back, one byte at a time and without regard to
 * character boundaries. Both decoders rely on the same escape reader and differ only in what they
 * do when it reports -1: one gives up on the whole text, the other copies the "%" and goes on.
 */
#include "base/percent_encoding.h"

#include "base/hex.h"

namespace zarvi::base {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The byte of "%XX" at `at`, or -1 when `text` holds no such escape there.
int escaped_byte(std::string_view text, std::size_t at) noexcept {
  // The second digit sits at `at + 2`, so that index must lie inside the text: "%4" at the end is
  // no escape.
  if (text[at] != '%' || at + 2 >= text.size()) return -1;
  const int high = hex_digit_value(text[at + 1]);
  const int low = hex_digit_value(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::string percent_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Taken as unsigned so that the shift below gives a table index from 0 to 15 for bytes above
  // 0x7F too.
  for (unsigned char c : bytes) {
    if (is_unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHexDigitsUpper[c >> 4]);
      out.push_back(kHexDigitsUpper[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    const int byte = escaped_byte(text, i);
    if (byte < 0) return std::nullopt;
    out.push_back(static_cast<char>(byte));
    // Together with the loop's own step this passes both digits, so decoded output is not read
    // again: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return out;
}

std::string percent_decode_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = escaped_byte(text, i);
    if (byte < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return out;
}

}  // namespace zarvi::base
