/*
 * Trims first and then walks whole code points, so leading white space uses up none of the allowed
 * characters and no UTF-8 sequence is split.
 */
#include "discovery/nearby_discovery_name.h"

#include "base/utf8.h"

namespace zarvi::discovery {

std::string nearby_display_name(std::string_view text) {
  const std::string_view trimmed = base::trim_unicode_white_space(text);
  std::size_t end = 0;
  for (std::size_t count = 0; count < kMaxDisplayNameChars && end < trimmed.size(); ++count) {
    end += base::decode_code_point(trimmed, end).length;
  }
  return std::string(trimmed.substr(0, end));
}

}  // namespace zarvi::discovery
