// A descriptor that one thread makes readable to end another thread's poll(): how a thread that
// waits on sockets or pipes is told to stop, or to look at its work again. Close-on-exec, and
// never blocks either side.
#pragma once

#include <expected>
#include <utility>

#include "base/unique_fd.h"

namespace zarvi::platform {

class WakeFd {
 public:
  // The error is errno, so that each caller words the failure as it words its other ones.
  [[nodiscard]] static std::expected<WakeFd, int> create();

  // For poll() with POLLIN: readable from the first wake() until drain().
  [[nodiscard]] int fd() const noexcept { return fd_.get(); }

  // Makes fd() readable. Safe from any thread while the WakeFd lives; wakes that come before the
  // next drain() count as one.
  void wake() const noexcept;

  // Makes fd() unreadable until the next wake().
  void drain() const noexcept;

 private:
  explicit WakeFd(base::UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  base::UniqueFd fd_;
};

}  // namespace zarvi::platform
