// The render server's listening socket: TCP on 127.0.0.1 only, on a port the system picks.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace zarvi::automation {

class RenderListener {
 public:
  // Binds 127.0.0.1 port 0 and listens. The error is the operating system's text.
  [[nodiscard]] static Result<RenderListener> bind_loopback();

  RenderListener(RenderListener&& other) noexcept;
  RenderListener& operator=(RenderListener&& other) noexcept;
  RenderListener(const RenderListener&) = delete;
  RenderListener& operator=(const RenderListener&) = delete;
  ~RenderListener();

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  RenderListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}

  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace zarvi::automation
