// One loopback sign-in listener: a TCP socket bound to 127.0.0.1 that accepts only when a wait
// asks it to. Dropping the last handle closes the port.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/net/deadline.h"
#include "platform/net/io_error.h"
#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::web_access {

class OauthListener {
 public:
  // Port 0 lets the system pick one. The error is the system's text.
  [[nodiscard]] static Result<std::shared_ptr<OauthListener>> bind(std::uint16_t port);

  [[nodiscard]] std::uint16_t port() const { return listener_.port(); }

  // The next pending connection, or TimedOut once `deadline` passes with none.
  [[nodiscard]] std::expected<platform::net::TcpStream, platform::net::IoError> accept(
      platform::net::Deadline deadline) {
    return listener_.accept(deadline);
  }

 private:
  explicit OauthListener(platform::net::TcpListener listener) : listener_(std::move(listener)) {}

  platform::net::TcpListener listener_;
};

}  // namespace zarvi::web_access
