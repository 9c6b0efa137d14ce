/*
 * Applies the exchange's size limit to the stream framing, so that reading and writing share one
 * bound.
 */
#include "nearby/nearby_frame.h"

#include "nearby/nearby_message.h"
#include "platform/net/stream_frames.h"

namespace zarvi::nearby {

namespace net = platform::net;

Result<std::string> nearby_read_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  // The cast loses nothing: the limit of 131,072 fits easily in 32 bits.
  return net::read_bounded_frame(stream, static_cast<std::uint32_t>(kNearbyFrameLimit), "frame length out of range",
                                 deadline);
}

Result<void> nearby_write_frame(net::TcpStream& stream, std::string_view body,
                                std::optional<net::Deadline> deadline) {
  if (body.size() > kNearbyFrameLimit) return fail("frame too large");
  auto written = net::write_stream_frame(stream, body, deadline);
  // The stream layer's error is a struct; only its cause text fits this function's Result.
  if (!written) return fail(std::move(written).error().cause);
  return {};
}

}  // namespace zarvi::nearby
