/*
 * Moves bytes over a connected socket until the whole request is done or fails. read_exact and
 * write_all try the transfer first, call wait_ready only when the socket would block, then try
 * again. The deadline is looked at only in that wait, so bytes already there are still taken after
 * it has passed.
 */
#include "platform/net/tcp_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cerrno>

namespace zarvi::platform::net {

namespace {

// Waits until `fd` is ready for `events` or the deadline passes. The socket itself stays
// blocking; every transfer is made with MSG_DONTWAIT so that a wake-up without data cannot block.
std::expected<void, IoError> wait_ready(int fd, short events, const std::optional<Deadline>& deadline) {
  for (;;) {
    pollfd entry{.fd = fd, .events = events, .revents = 0};
    const int ready = ::poll(&entry, 1, poll_timeout_ms(deadline));
    // An error or hang-up also counts as ready; the caller's next recv or send then reports it.
    if (ready > 0) return {};
    if (ready == 0) return std::unexpected(io_timed_out());
    if (errno != EINTR) return std::unexpected(io_error_from_errno(errno));
  }
}

}  // namespace

TcpStream::TcpStream(base::UniqueFd fd, const sockaddr_storage& peer, socklen_t peer_length)
    : fd_(std::move(fd)), peer_(peer), peer_length_(peer_length) {}

std::expected<void, IoError> TcpStream::read_exact(std::span<char> out, std::optional<Deadline> deadline) {
  std::size_t done = 0;
  while (done < out.size()) {
    // The transfer is tried first: the poll is needed only when nothing is there yet.
    const ssize_t n = ::recv(fd_.get(), out.data() + done, out.size() - done, MSG_DONTWAIT);
    // The loop never asks for zero bytes, so 0 can only be the end of the stream. Bytes read
    // before it stay in `out`, but the error does not say how many.
    if (n == 0) return std::unexpected(io_closed_early());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(io_error_from_errno(errno));
      if (auto ready = wait_ready(fd_.get(), POLLIN, deadline); !ready) return ready;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, IoError> TcpStream::write_all(std::string_view bytes, std::optional<Deadline> deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(io_error_from_errno(errno));
      if (auto ready = wait_ready(fd_.get(), POLLOUT, deadline); !ready) return ready;
      continue;
    }
    // A send may take only a part: with 4 of 10 bytes sent, the view keeps the last 6 for the next
    // pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<TcpStream> TcpStream::try_clone() const {
  // Both descriptors refer to one socket, so set_small_writes or shutdown_both through one handle
  // also affects the other, while closing one leaves the other usable.
  const int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return fail(io_error_from_errno(errno).text);
  return TcpStream(base::UniqueFd(copy), peer_, peer_length_);
}

Result<void> TcpStream::set_small_writes(SmallWrites mode) {
  const int no_delay = mode == SmallWrites::Immediate ? 1 : 0;
  if (::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay) != 0) {
    return fail(io_error_from_errno(errno).text);
  }
  return {};
}

void TcpStream::shutdown_both() { (void)::shutdown(fd_.get(), SHUT_RDWR); }

bool TcpStream::peer_has_closed() const {
  pollfd watched{.fd = fd_.get(), .events = POLLIN | POLLRDHUP, .revents = 0};
  // No event, or a poll that failed, counts as not closed.
  if (::poll(&watched, 1, 0) <= 0) return false;
  // POLLRDHUP can come while bytes are still unread, so true does not mean that all data was
  // taken.
  if ((watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  char next = 0;
  // Only 0 is the end of the stream; a waiting byte gives 1 and a failed look gives -1, both
  // answered with false.
  return ::recv(fd_.get(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace zarvi::platform::net
