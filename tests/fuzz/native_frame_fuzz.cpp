// Fuzzes native frame reading: the input is what a peer sends on a connection before it hangs up,
// read once as a transport frame and once as a handshake frame, each checked against the framing
// rule written out here. The input is also opened as a transport plaintext.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "fuzz_check.h"
#include "native_transport/native_frame.h"
#include "native_transport/native_plaintext.h"
#include "platform/net/tcp_stream.h"

namespace {

using namespace zarvi;
using namespace zarvi::native_transport;

enum class Kind { Transport, Handshake };

// The peer's bytes wait in a local stream socket whose other end is already closed. Bytes past
// the largest frame cannot change what one read gives, so they are not sent.
Result<std::string> read_sent(std::string_view bytes, Kind kind) {
  int fds[2] = {-1, -1};
  ZARVI_FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
  base::UniqueFd reader(fds[0]);
  {
    base::UniqueFd writer(fds[1]);
    const int buffer = 1 << 20;
    (void)::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    bytes = bytes.substr(0, std::min<std::size_t>(bytes.size(), 4 + kNativeTransportFrameLimit));
    if (!bytes.empty()) {
      const ssize_t sent = ::send(writer.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      ZARVI_FUZZ_CHECK(sent == static_cast<ssize_t>(bytes.size()));
    }
  }
  platform::net::TcpStream stream(std::move(reader), sockaddr_storage{}, 0);
  return kind == Kind::Transport ? native_read_frame(stream, platform::net::kNoDeadline)
                                 : native_read_handshake_frame(stream, platform::net::kNoDeadline);
}

void check_read(std::string_view bytes, Kind kind) {
  const auto read = read_sent(bytes, kind);
  if (bytes.size() < 4) {
    ZARVI_FUZZ_CHECK(read == fail("the connection closed early"));
    return;
  }
  std::uint32_t length = 0;
  for (char byte : bytes.substr(0, 4)) length = (length << 8) | static_cast<unsigned char>(byte);
  const std::uint32_t limit = kind == Kind::Transport ? kNativeTransportFrameLimit : kNativeHandshakeFrameLimit;
  if (length == 0 || length > limit) {
    ZARVI_FUZZ_CHECK(read == fail(kind == Kind::Transport ? "frame length out of range"
                                                          : "handshake frame length out of range"));
    return;
  }
  if (bytes.size() - 4 < length) {
    ZARVI_FUZZ_CHECK(read == fail("the connection closed early"));
    return;
  }
  ZARVI_FUZZ_CHECK(read && *read == bytes.substr(4, length));
}

void check_plaintext(std::string_view bytes) {
  const auto opened = native_open_plaintext(bytes);
  const bool lane_byte = !bytes.empty() && bytes[0] >= 1 && bytes[0] <= 3;
  if (!lane_byte) {
    ZARVI_FUZZ_CHECK(opened == fail("unknown lane byte"));
    return;
  }
  ZARVI_FUZZ_CHECK(opened && native_lane_byte(opened->lane) == bytes[0] && opened->payload == bytes.substr(1));
  ZARVI_FUZZ_CHECK(native_plaintext(opened->lane, opened->payload) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_read(input, Kind::Transport);
  check_read(input, Kind::Handshake);
  check_plaintext(input);
  return 0;
}
