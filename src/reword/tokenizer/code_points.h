// Walking valid UTF-8 by code point, for the tokenizer's character-level steps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvi::reword {

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
[[nodiscard]] std::size_t utf8_sequence_length(unsigned char lead);

// The code point at `pos` and its length; a broken sequence reads as its first byte alone.
struct DecodedCodePoint {
  char32_t value;
  std::size_t length;
};
[[nodiscard]] DecodedCodePoint decode_code_point(std::string_view text, std::size_t pos);

void append_code_point(std::string& out, char32_t cp);

// Unicode White_Space, the set that the tokenizer.json format strips around added tokens.
[[nodiscard]] bool is_unicode_whitespace(char32_t cp);

}  // namespace zarvi::reword
