#include "base/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/frames.h"

namespace zarvi::base {

Result<void> write_whole_file(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(std::strerror(errno));
  Result<void> written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) return fail(std::strerror(errno));
  return written;
}

}  // namespace zarvi::base
