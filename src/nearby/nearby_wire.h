// The record a received exchange body is read into. The reader is strict where a lenient JSON
// reader would let a message say two things at once: a listed key that occurs twice is refused
// (a DOM reader would keep one of them silently), as are fractions, exponents, signs, out-of-range
// numbers, invalid UTF-8 in keys and listed strings, raw control characters and bad escapes, and
// anything but white space after the value. Unlisted keys are skipped with their values however
// deeply nested, so it is a streaming reader of its own. Besides an object, an array of exactly
// five elements holds the fields by position (v, kind, token, exp, nonce), null for absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::nearby {

struct Wire {
  std::uint32_t v = 0;
  std::string kind;
  std::optional<std::string> token;
  std::optional<std::uint64_t> exp;
  std::optional<std::string> nonce;

  friend bool operator==(const Wire&, const Wire&) = default;
};

// The reader's error text names the first fault; it never leaves the exchange's own checks.
[[nodiscard]] Result<Wire> nearby_wire_from_slice(std::string_view body);

}  // namespace zarvi::nearby
