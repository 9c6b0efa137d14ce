// The display name as adverts carry it: Unicode white space trimmed at both ends and at most 32
// characters (scalar values, not bytes) kept. Both our own advert and the adverts of others are
// cut by this one rule, so a name looks the same on both sides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvi::discovery {

inline constexpr std::size_t kMaxDisplayNameChars = 32;

// `text` must be UTF-8 (a JSON string or a checked TXT value).
[[nodiscard]] std::string nearby_display_name(std::string_view text);

}  // namespace zarvi::discovery
