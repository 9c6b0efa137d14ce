// The program's one percent-encoding rule: ASCII letters, digits and "-", ".", "_", "~" stay;
// every other byte becomes "%" and two upper-case hex digits. Used for command-line flag values
// and for paths handed to the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvi::base {

[[nodiscard]] std::string percent_encode(std::string_view bytes);

// The bytes behind "%XX" escapes (either case of hex digit); every other byte stays as it is.
// Absent when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text);

// The forgiving form, as request paths are read: "%" and two hex digits become that byte; a "%"
// without them stays as it is. Never fails.
[[nodiscard]] std::string percent_decode_lenient(std::string_view text);

}  // namespace zarvi::base
