// Standard base64 (RFC 4648 section 4: "A"–"Z", "a"–"z", "0"–"9", "+", "/", "=" padding), on one
// line. Decoding is strict: only canonical text is accepted, so that each byte string has exactly
// one text that decodes to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::base {

// 4·⌈n/3⌉ characters; "" for no bytes.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string base64_encode(std::string_view bytes);

// Fails with "invalid base64" unless the text is a whole number of four-character groups of the
// alphabet, with "=" only as the last one or two characters and no stray bits in the last
// character before the padding.
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace zarvi::base
