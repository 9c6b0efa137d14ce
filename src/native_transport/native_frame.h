// The two kinds of frame on a native connection: a 4-byte big-endian body length, then the body.
// Handshake frames carry the commitment or one Noise handshake message (1 to 4,096 bytes); transport
// frames carry one Noise transport message (1 to 81,920 bytes). A length of 0 is refused like one
// over the bound, and the body buffer is made only once the length has passed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/net/deadline.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::native_transport {

inline constexpr std::uint32_t kNativeHandshakeFrameLimit = 4'096;
inline constexpr std::uint32_t kNativeTransportFrameLimit = 81'920;

// The body of one transport frame; "frame length out of range" (nothing more is read), or the
// socket layer's text when the length or the body cannot be read in full by `deadline`.
[[nodiscard]] Result<std::string> native_read_frame(platform::net::TcpStream& stream,
                                                    std::optional<platform::net::Deadline> deadline);

// The body of one handshake frame; "handshake frame length out of range", or the socket layer's text.
[[nodiscard]] Result<std::string> native_read_handshake_frame(platform::net::TcpStream& stream,
                                                              std::optional<platform::net::Deadline> deadline);

// Writes the length and the body as one buffer. No bound is checked: the handshake never sends more than
// 1,024 bytes. The error is the socket layer's text; the frame may then be cut short on the wire.
[[nodiscard]] Result<void> native_write_handshake_frame(platform::net::TcpStream& stream, std::string_view body,
                                                        std::optional<platform::net::Deadline> deadline);

}  // namespace zarvi::native_transport
