// The render server's framing: one length-prefixed request frame in, one reply frame out, with
// the error texts a client sees in its error reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/net/deadline.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::automation::render {

// Request bodies are 1 to 1 MiB; replies are bounded only by the 32-bit length field.
inline constexpr std::uint32_t kRequestLimit = 1'048'576;

// Reads one request frame body. The error is the text of the error reply. On a connection, one
// deadline covers the whole frame, so a client that trickles bytes gains nothing.
[[nodiscard]] Result<std::string> read_frame(int fd);
[[nodiscard]] Result<std::string> read_frame(platform::net::TcpStream& stream,
                                             platform::net::Deadline deadline);

// Writes one reply frame. The error is for the handler only; nothing more reaches the client.
[[nodiscard]] Result<void> write_frame(int fd, std::string_view body);
[[nodiscard]] Result<void> write_frame(platform::net::TcpStream& stream, std::string_view body,
                                       platform::net::Deadline deadline);

}  // namespace zarvi::automation::render
