// UTF-8 checks and the lossy conversion of bytes to text: each ill-formed sequence becomes one
// U+FFFD per maximal subpart (the Unicode Standard's recommended practice, chapter 3, "U+FFFD
// Substitution of Maximal Subparts"), so the same bytes always give the same text. Also walking
// text by code point and Unicode's White_Space property.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvi::base {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Valid input comes back unchanged (a leading byte-order mark stays).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The code point that starts at `pos` and its length in bytes; a broken or cut-off sequence reads
// as its first byte alone, so a walk over any bytes always moves on.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
[[nodiscard]] CodePoint decode_code_point(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t cp);

// Unicode's White_Space property (PropList.txt).
[[nodiscard]] bool is_unicode_white_space(char32_t c);

// `text` without White_Space characters at either end.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace zarvi::base
