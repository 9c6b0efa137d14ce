/*
 * Moves length-prefixed frames over a TCP stream. Both readers hand their limit and refusal text
 * to one bounded reader, so they differ only in those two; the writer turns a structured write
 * error into plain text.
 */
#include "native_transport/native_frame.h"

#include "platform/net/stream_frames.h"

namespace zarvi::native_transport {

namespace net = platform::net;

Result<std::string> native_read_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  return net::read_bounded_frame(stream, kNativeTransportFrameLimit, "frame length out of range", deadline);
}

Result<std::string> native_read_handshake_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  return net::read_bounded_frame(stream, kNativeHandshakeFrameLimit, "handshake frame length out of range",
                                 deadline);
}

Result<void> native_write_handshake_frame(net::TcpStream& stream, std::string_view body,
                                          std::optional<net::Deadline> deadline) {
  auto written = net::write_stream_frame(stream, body, deadline);
  if (written) return {};
  using Step = base::FrameWriteError::Step;
  switch (written.error().step) {
    case Step::TooLarge:
      // Only a body past 4 GiB gets here, which no caller can make.
      return fail("frame too large");
    // A failed length and a failed body are reported alike: the caller learns the cause, not how
    // much went out.
    case Step::Length:
    case Step::Body:
      break;
  }
  return fail(std::move(written).error().cause);
}

}  // namespace zarvi::native_transport
