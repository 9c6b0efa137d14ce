// UTF-8 checks and the lossy conversion of bytes to text: each ill-formed sequence becomes one
// U+FFFD per maximal subpart (the Unicode Standard's recommended practice, chapter 3, "U+FFFD
// Substitution of Maximal Subparts"), so the same bytes always give the same text.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::base {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Valid input comes back unchanged (a leading byte-order mark stays).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace zarvi::base
