#include "native_transport/native_frame.h"

#include <span>

#include "base/frames.h"

namespace zarvi::native_transport {

namespace net = platform::net;

namespace {

Result<std::string> read_bounded(net::TcpStream& stream, std::optional<net::Deadline> deadline,
                                 std::uint32_t limit, std::string_view out_of_range) {
  auto body = base::read_frame(
      [&](std::span<char> out) -> Result<void> {
        auto read = stream.read_exact(out, deadline);
        if (!read) return fail(std::move(read).error().text);
        return {};
      },
      limit);
  if (body) return std::move(*body);
  using Step = base::FrameReadError::Step;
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

}  // namespace

Result<std::string> native_read_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  return read_bounded(stream, deadline, kNativeTransportFrameLimit, "frame length out of range");
}

Result<std::string> native_read_handshake_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  return read_bounded(stream, deadline, kNativeHandshakeFrameLimit, "handshake frame length out of range");
}

Result<void> native_write_handshake_frame(net::TcpStream& stream, std::string_view body,
                                          std::optional<net::Deadline> deadline) {
  auto written = base::write_frame(
      [&](std::string_view bytes) -> Result<void> {
        auto sent = stream.write_all(bytes, deadline);
        if (!sent) return fail(std::move(sent).error().text);
        return {};
      },
      body);
  if (written) return {};
  using Step = base::FrameWriteError::Step;
  switch (written.error().step) {
    case Step::TooLarge:
      // Only a body past 4 GiB gets here, which no caller can make.
      return fail("frame too large");
    case Step::Length:
    case Step::Body:
      break;
  }
  return fail(std::move(written).error().cause);
}

}  // namespace zarvi::native_transport
