#include "base/unique_fd.h"

#include <unistd.h>

namespace zarvi::base {

void UniqueFd::reset(int fd) noexcept {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace zarvi::base
