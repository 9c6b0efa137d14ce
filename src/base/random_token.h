// Secrets made from the operating system's random source, and their comparison. Used for the
// per-process command token and the render server's access token.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

// Fills `out` from getrandom(); an error text when the source fails.
[[nodiscard]] Result<void> random_fill(std::span<unsigned char> out);

// `byte_count` random bytes as 2 × `byte_count` lower-case hex digits.
[[nodiscard]] Result<std::string> random_hex_token(std::size_t byte_count);

// Appends two lower-case hex digits per byte, first byte first.
void hex_encode_lower(std::span<const unsigned char> bytes, std::string& out);

// True only for a non-empty `expected` and a `candidate` of the same length with equal bytes. Every
// byte is compared whatever the earlier ones held, so the time taken says nothing about how much of
// a guess was right; only a length mismatch ends it early.
[[nodiscard]] bool token_equals(std::string_view expected, std::string_view candidate) noexcept;

}  // namespace zarvi::base
