#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zarvi::app {

Result<void> occupy_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since the ones below it are taken by now.
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened < 0) return fail(std::string("cannot open /dev/null: ") + std::strerror(errno));
    if (opened != fd) {
      const int moved = ::dup2(opened, fd);
      const int saved_errno = errno;
      ::close(opened);
      if (moved < 0) return fail(std::string("cannot occupy a closed standard stream: ") + std::strerror(saved_errno));
    }
  }
  return {};
}

}  // namespace zarvi::app
