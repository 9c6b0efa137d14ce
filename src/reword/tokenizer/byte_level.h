// The byte-level alphabet of GPT-2 style vocabularies: every byte has a printable code point of
// its own, so that any byte string is spelled by vocabulary characters and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvi::reword {

// Each byte of `bytes` spelled as the UTF-8 of its code point in the alphabet.
[[nodiscard]] std::string byte_level_encode(std::string_view bytes);

// The byte a code point of the alphabet stands for; nothing for any other code point.
[[nodiscard]] std::optional<unsigned char> byte_level_byte(char32_t code_point);

}  // namespace zarvi::reword
