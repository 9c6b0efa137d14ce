/*
 * Blocking IPv4 socket helpers that play the client side against a listener on loopback. An
 * exchange connects, sends the whole request and then collects bytes until the stream ends, so it
 * returns only once the peer closes or the connection fails.
 */
#include "integration/web_access/oauth_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace zarvi::web_access::testing {

base::UniqueFd connect_loopback(std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return base::UniqueFd();
  return fd;
}

bool connection_refused(std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // errno is read straight after connect, before closing the descriptor could change it. Any
  // failure other than a refusal gives false.
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
}

void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    // send may accept only part of the text, so the loop continues with the rest. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of a SIGPIPE that would end the test
    // process.
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string read_to_end(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> exchange(std::uint16_t port, std::string_view request) {
  base::UniqueFd fd = connect_loopback(port);
  if (!fd.valid()) return std::nullopt;
  send_text(fd.get(), request);
  return read_to_end(fd.get());
}

}  // namespace zarvi::web_access::testing
