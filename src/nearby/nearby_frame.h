// One exchange frame on a TCP stream: a 4-byte big-endian length, then 1 to 131,072 bytes of body.
// The body buffer is reserved only after the length has passed the check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/net/deadline.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::nearby {

// The body, "frame length out of range" for a length of 0 or over the limit (the body is then
// not read), or the socket layer's text when the length or the body cannot be read in full by
// `deadline`.
[[nodiscard]] Result<std::string> nearby_read_frame(platform::net::TcpStream& stream,
                                                    std::optional<platform::net::Deadline> deadline);

// "frame too large" for a body over the limit (nothing is written), or the socket layer's text;
// the frame may then be cut short on the wire.
[[nodiscard]] Result<void> nearby_write_frame(platform::net::TcpStream& stream, std::string_view body,
                                              std::optional<platform::net::Deadline> deadline);

}  // namespace zarvi::nearby
