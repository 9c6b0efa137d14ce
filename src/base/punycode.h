// Punycode (RFC 3492) encoding and decoding of one domain label, for the IDNA cases libidn2 refuses but the
// URL Standard's UTS #46 settings accept.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

// `label` is well-formed UTF-8; the result has no "xn--" prefix. Fails only on overflow.
[[nodiscard]] Result<std::string> punycode_encode(std::string_view label);

// The UTF-8 label behind `encoded` (without "xn--"); fails on bad digits, overflow or a result
// that is not a Unicode scalar value.
[[nodiscard]] Result<std::string> punycode_decode(std::string_view encoded);

}  // namespace zarvi::base
