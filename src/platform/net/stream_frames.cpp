/*
 * Fits a TcpStream to the base frame reader and writer: each function passes a lambda that makes
 * one transfer and reduces its IoError to the text, so the error kind does not reach the caller.
 * The deadline is a point in time, so all transfers of a frame share it.
 */
#include "platform/net/stream_frames.h"

#include <span>

namespace zarvi::platform::net {

Result<std::string> read_bounded_frame(TcpStream& stream, std::uint32_t limit, std::string_view out_of_range,
                                       std::optional<Deadline> deadline) {
  auto body = base::read_frame(
      [&](std::span<char> out) -> Result<void> {
        auto read = stream.read_exact(out, deadline);
        if (!read) return fail(std::move(read).error().text);
        return {};
      },
      limit);
  if (body) return std::move(*body);
  using Step = base::FrameReadError::Step;
  // A bad length gets the caller's wording; a failed transfer leaves the switch and passes its own
  // cause on.
  switch (body.error().step) {
    case Step::Empty:
    case Step::OverLimit:
      return fail(std::string(out_of_range));
    case Step::Length:
    case Step::Body:
      break;
  }
  return fail(std::move(body).error().cause);
}

std::expected<void, base::FrameWriteError> write_stream_frame(TcpStream& stream, std::string_view body,
                                                             std::optional<Deadline> deadline) {
  return base::write_frame(
      [&](std::string_view bytes) -> Result<void> {
        auto sent = stream.write_all(bytes, deadline);
        if (!sent) return fail(std::move(sent).error().text);
        return {};
      },
      body);
}

}  // namespace zarvi::platform::net
