/*
 * Opens a TCP connection without blocking in connect(): the address is put into the kernel's form,
 * the handshake is started, poll() waits for its end until the deadline, and SO_ERROR then tells
 * whether it succeeded. A UniqueFd owns the descriptor until success moves it into the TcpStream.
 */
#include "platform/net/tcp_connect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zarvi::platform::net {

namespace {

// Returns the size of the family's own structure, not of the larger storage; connect() and the
// TcpStream both get this length.
socklen_t fill_address(const base::IpAddress& address, std::uint16_t port, sockaddr_storage& out) {
  out = {};
  if (address.family == base::IpAddress::Family::V4) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    std::memcpy(&v4.sin_addr, address.octets.data(), 4);
    return sizeof(sockaddr_in);
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  std::memcpy(&v6.sin6_addr, address.octets.data(), 16);
  // A link-local address names a host only on one link: without the scope the kernel refuses it.
  v6.sin6_scope_id = address.scope_id;
  return sizeof(sockaddr_in6);
}

}  // namespace

std::expected<TcpStream, IoError> connect_tcp(const base::IpAddress& address, std::uint16_t port, Deadline deadline) {
  sockaddr_storage peer{};
  const socklen_t length = fill_address(address, port, peer);
  // Non-blocking only while connecting, so that the deadline bounds the handshake; TcpStream
  // makes every later transfer non-blocking by itself.
  base::UniqueFd fd(::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected(io_error_from_errno(errno));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
    // EINPROGRESS means that the handshake has begun; a connect that succeeds at once skips the
    // wait.
    if (errno != EINPROGRESS) return std::unexpected(io_error_from_errno(errno));
    for (;;) {
      pollfd entry{.fd = fd.get(), .events = POLLOUT, .revents = 0};
      // The time left is worked out again on each pass, so a signal does not restart the full
      // wait.
      const int ready = ::poll(&entry, 1, poll_timeout_ms(deadline));
      if (ready > 0) break;
      if (ready == 0) return std::unexpected(io_timed_out());
      if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
    }
    // Being ready only means that the attempt is over: a refused connection wakes poll() too, and
    // its error code is found here, not in errno.
    int error = 0;
    socklen_t error_length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) {
      return std::unexpected(io_error_from_errno(errno));
    }
    if (error != 0) return std::unexpected(io_error_from_errno(error));
  }
  return TcpStream(std::move(fd), peer, length);
}

}  // namespace zarvi::platform::net
