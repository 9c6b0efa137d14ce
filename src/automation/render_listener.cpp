/*
 * Opens a TCP listener on the IPv4 loopback address and owns its descriptor. Ownership moves with
 * the object, and -1 marks one that holds no descriptor.
 */
#include "automation/render_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zarvi::automation {

Result<RenderListener> RenderListener::bind_loopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::strerror(errno));

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then writes the chosen one into
  // `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return fail(std::strerror(error));
  }
  return RenderListener(fd, ntohs(address.sin_port));
}

RenderListener::RenderListener(RenderListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

RenderListener& RenderListener::operator=(RenderListener&& other) noexcept {
  // Without this check, a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

RenderListener::~RenderListener() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zarvi::automation
