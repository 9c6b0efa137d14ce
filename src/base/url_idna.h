// The URL Standard's "domain to ASCII": UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off, non-transitional, then the forbidden domain code point check.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

// `domain` is well-formed UTF-8 (already percent-decoded).
[[nodiscard]] Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace zarvi::base
