// Length-prefixed frames (base/frames.h) read from and written to a TCP stream, with the stream's
// own error text as the cause of a failed read or write.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/frames.h"
#include "base/result.h"
#include "platform/net/deadline.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::platform::net {

// One frame's body of 1 to `limit` bytes. An empty or longer frame answers `out_of_range` (its body
// is never read); anything else the stream's text.
[[nodiscard]] Result<std::string> read_bounded_frame(TcpStream& stream, std::uint32_t limit,
                                                     std::string_view out_of_range,
                                                     std::optional<Deadline> deadline);

// Writes the length, then the body.
[[nodiscard]] std::expected<void, base::FrameWriteError> write_stream_frame(TcpStream& stream, std::string_view body,
                                                                           std::optional<Deadline> deadline);

}  // namespace zarvi::platform::net
