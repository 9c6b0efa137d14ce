#include "nearby/nearby_frame.h"

#include "base/frames.h"
#include "nearby/nearby_message.h"

namespace zarvi::nearby {

namespace net = platform::net;

Result<std::string> nearby_read_frame(net::TcpStream& stream, std::optional<net::Deadline> deadline) {
  auto body = base::read_frame(
      [&](std::span<char> out) -> Result<void> {
        auto read = stream.read_exact(out, deadline);
        if (!read) return fail(std::move(read).error().text);
        return {};
      },
      static_cast<std::uint32_t>(kNearbyFrameLimit));
  if (body) return std::move(*body);
  using Step = base::FrameReadError::Step;
  switch (body.error().step) {
    case Step::Empty:
    case Step::OverLimit:
      return fail("frame length out of range");
    case Step::Length:
    case Step::Body:
      break;
  }
  return fail(std::move(body).error().cause);
}

Result<void> nearby_write_frame(net::TcpStream& stream, std::string_view body,
                                std::optional<net::Deadline> deadline) {
  if (body.size() > kNearbyFrameLimit) return fail("frame too large");
  auto written = base::write_frame(
      [&](std::string_view bytes) -> Result<void> {
        auto sent = stream.write_all(bytes, deadline);
        if (!sent) return fail(std::move(sent).error().text);
        return {};
      },
      body);
  if (!written) return fail(std::move(written).error().cause);
  return {};
}

}  // namespace zarvi::nearby
