#include "base/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvi::base {

Result<void> write_whole_file(const std::string& path, std::string_view bytes, mode_t mode) {
  const auto written = write_whole_file(path, bytes, WholeFileOptions{.mode = mode});
  if (!written) return fail(std::strerror(written.error().error));
  return {};
}

std::expected<void, WholeFileError> write_whole_file(const std::string& path, std::string_view bytes,
                                                     const WholeFileOptions& options) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC) |
                    (options.follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags, options.mode);
  if (fd < 0) return std::unexpected(WholeFileError{WholeFileError::Step::Open, errno});
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(WholeFileError{WholeFileError::Step::Write, error});
  return {};
}

}  // namespace zarvi::base
