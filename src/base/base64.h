// Standard base64 (RFC 4648 section 4: "A"–"Z", "a"–"z", "0"–"9", "+", "/", "=" padding), on one
// line. Decoding is strict by default: only canonical text is accepted, so that each byte string has
// exactly one text that decodes to it; a lenient mode serves text from pages.
#pragma once

#include <cstddef>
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
[[nodiscard]] constexpr std::size_t base64_encoded_size(std::size_t bytes) noexcept { return (bytes + 2) / 3 * 4; }
// Appends the text of `bytes` to `out`, which grows by exactly base64_encoded_size(bytes.size()):
// a large text written piece by piece into room reserved once.
void base64_append(std::string& out, std::string_view bytes);

// Fails with "invalid base64" unless the text is a whole number of four-character groups of the
// alphabet, with "=" only as the last one or two characters and no stray bits in the last
// character before the padding.
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Lenient on purpose: white space and "=" are ignored wherever they stand, a short last group gives
// what its characters hold, and the unused low bits of the last character are ignored; only
// characters outside the standard alphabet are refused ("invalid base64").
[[nodiscard]] Result<std::string> base64_decode_lenient(std::string_view text);

}  // namespace zarvi::base
