// A listening TCP socket on IPv4: on 127.0.0.1 only, or on every IPv4 interface. Port 0 lets the
// system pick a free port, which port() then reports. Accepted connections are close-on-exec.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/net/deadline.h"
#include "platform/net/io_error.h"
#include "platform/net/tcp_stream.h"
#include "platform/wake_fd.h"

namespace zarvi::platform::net {

enum class ListenOn { Loopback, AllIPv4 };

class TcpListener {
 public:
  // The error is the operating system's text.
  [[nodiscard]] static Result<TcpListener> bind(ListenOn where, std::uint16_t port);

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The next connection, or: TimedOut once `deadline` passes, Closed after stop(), Other for a
  // failure of accept itself (out of descriptors, …), which a loop should wait out briefly.
  [[nodiscard]] std::expected<TcpStream, IoError> accept(std::optional<Deadline> deadline = kNoDeadline);

  // Wakes every waiting accept and makes all later ones give Closed. Safe from any thread while
  // the listener is alive.
  void stop();

 private:
  TcpListener(base::UniqueFd socket, WakeFd wake, std::uint16_t port)
      : socket_(std::move(socket)), wake_(std::move(wake)), port_(port) {}

  base::UniqueFd socket_;
  WakeFd wake_;  // made readable by stop()
  std::uint16_t port_ = 0;
};

}  // namespace zarvi::platform::net
