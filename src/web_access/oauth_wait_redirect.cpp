#include "web_access/oauth_wait_redirect.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <optional>

#include "web_access/oauth_reply.h"
#include "web_access/oauth_request_line.h"

namespace zarvi::web_access {

namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMinTimeLimitMs = 1'000;
constexpr std::uint64_t kMaxTimeLimitMs = 600'000;
// What a reply may take to leave; a browser that does not read it only loses its own page.
constexpr std::chrono::seconds kReplyTimeLimit{2};
// At most this much of a request's remaining bytes is read away before the close.
constexpr std::size_t kDiscardLimit = 64 * 1024;

// Accepted sockets block on Linux; the receive time limit bounds any read that does not go
// through a deadline.
bool set_receive_time_limit(int fd) {
  const timeval limit{.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kRequestLineTimeLimit).count(),
                      .tv_usec = 0};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

// Closing with unread request bytes would reset the connection, and the browser could lose the
// reply with it: what has already arrived (the rest of the headers) is read away first.
void discard_arrived_bytes(int fd) {
  char buffer[4096];
  std::size_t discarded = 0;
  while (discarded < kDiscardLimit) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return;
    discarded += static_cast<std::size_t>(n);
  }
}

void send_reply(net::TcpStream& connection, const std::string& reply) {
  // A browser that went away gets nothing more: write failures are of no consequence.
  if (connection.write_all(reply, net::deadline_after(kReplyTimeLimit))) {
    (void)::shutdown(connection.fd(), SHUT_WR);
    discard_arrived_bytes(connection.fd());
  }
}

// The redirect's query when this connection brought it; nothing when the wait goes on.
std::optional<std::string> serve(net::TcpStream connection) {
  const net::Deadline line_deadline = net::deadline_after(kRequestLineTimeLimit);
  if (!set_receive_time_limit(connection.fd())) return std::nullopt;
  const std::optional<std::string> line = read_request_line(connection, line_deadline);
  if (!line) return std::nullopt;
  const std::optional<std::string_view> target = request_target(*line);
  if (!target) return std::nullopt;
  if (const std::optional<std::string_view> query = redirect_query(*target)) {
    send_reply(connection, oauth_signed_in_reply());
    return std::string(*query);
  }
  send_reply(connection, oauth_not_found_reply());
  return std::nullopt;
}

}  // namespace

std::chrono::milliseconds oauth_time_limit(std::uint64_t timeout_ms) {
  return std::chrono::milliseconds(std::clamp(timeout_ms, kMinTimeLimitMs, kMaxTimeLimitMs));
}

Result<std::string> oauth_wait_redirect(OauthListener& listener, std::uint64_t timeout_ms) {
  const Clock::time_point deadline = Clock::now() + oauth_time_limit(timeout_ms);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return fail(std::string(kSignInTimedOut));
    // A deadline-bound accept instead of a sleep between polls: a connection is taken as soon as
    // it arrives, and the time limit is still checked at least every poll interval.
    auto accepted = listener.accept(std::min(now + kAcceptPollInterval, deadline));
    if (!accepted) {
      if (accepted.error().kind == net::IoErrorKind::TimedOut) continue;
      return fail("accept failed: " + accepted.error().text);
    }
    if (std::optional<std::string> query = serve(std::move(*accepted))) return std::move(*query);
  }
}

}  // namespace zarvi::web_access
