// The two base64 conversions of native message data. Encoding is standard base64 with padding.
// Decoding is lenient on purpose: white space and "=" are ignored wherever they stand, a short last
// group gives what its characters hold, and the unused low bits of the last character are ignored;
// only characters outside the standard alphabet are refused ("invalid base64").
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::native_transport {

[[nodiscard]] std::string native_base64_encode(std::string_view bytes);

[[nodiscard]] Result<std::string> native_base64_decode(std::string_view text);

}  // namespace zarvi::native_transport
