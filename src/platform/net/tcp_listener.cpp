#include "platform/net/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zarvi::platform::net {

namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

Result<TcpListener> TcpListener::bind(ListenOn where, std::uint16_t port) {
  // Non-blocking, so that a connection that goes away between poll() and accept() cannot block
  // the accepting thread.
  base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return fail(errno_text());
  const int yes = 1;
  // A fixed port can be bound again while connections of an earlier listener are in TIME_WAIT.
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) return fail(errno_text());

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(where == ListenOn::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0 ||
      ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(errno_text());
  }
  std::expected<WakeFd, int> wake = WakeFd::create();
  if (!wake) return fail(std::strerror(wake.error()));
  return TcpListener(std::move(socket), std::move(*wake), ntohs(address.sin_port));
}

std::expected<TcpStream, IoError> TcpListener::accept(std::optional<Deadline> deadline) {
  for (;;) {
    std::array<pollfd, 2> entries{{{.fd = socket_.get(), .events = POLLIN, .revents = 0},
                                   {.fd = wake_.fd(), .events = POLLIN, .revents = 0}}};
    const int ready = ::poll(entries.data(), entries.size(), poll_timeout_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    if (entries[1].revents != 0) return std::unexpected(IoError{IoErrorKind::Closed, "the listener was stopped"});
    if (ready == 0) return std::unexpected(io_timed_out());

    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd >= 0) return TcpStream(base::UniqueFd(fd), peer, length);
    // Gone before we took it, or taken by another waiter: wait for the next one.
    if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
    return std::unexpected(IoError{IoErrorKind::Other, errno_text()});
  }
}

void TcpListener::stop() { wake_.wake(); }

}  // namespace zarvi::platform::net
