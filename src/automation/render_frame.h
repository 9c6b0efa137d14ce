// The render server's framing: one length-prefixed request frame in, one reply frame out, with
// the error texts a client sees in its error reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::automation {

// Request bodies are 1 to 1 MiB; replies are bounded only by the 32-bit length field.
inline constexpr std::uint32_t kRenderRequestLimit = 1'048'576;

// Reads one request frame body from the connection. The error is the text of the error reply.
[[nodiscard]] Result<std::string> render_read_frame(int fd);

// Writes one reply frame. The error is for the handler only; nothing more reaches the client.
[[nodiscard]] Result<void> render_write_frame(int fd, std::string_view body);

}  // namespace zarvi::automation
