#include "platform/wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zarvi::platform {

std::expected<WakeFd, int> WakeFd::create() {
  base::UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.valid()) return std::unexpected(errno);
  return WakeFd(std::move(fd));
}

void WakeFd::wake() const noexcept {
  const std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, which is all that matters.
  [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void WakeFd::drain() const noexcept {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace zarvi::platform
