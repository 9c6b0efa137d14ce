#include "base/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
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
                    (options.follow_links ? 0 : O_NOFOLLOW) | (options.wait_for_reader ? 0 : O_NONBLOCK);
  const int fd = ::open(path.c_str(), flags, options.mode);
  if (fd < 0) return std::unexpected(WholeFileError{WholeFileError::Step::Open, errno});
  // Opened without waiting; the bytes themselves are written as to any file.
  if (!options.wait_for_reader) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Where an append began, so that a failed one can be taken back whole.
  struct stat before {};
  const bool can_cut_back = options.append && ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  int error = write_fully(fd, bytes);
  if (error != 0 && can_cut_back) {
    // The caller hears of the write's failure whether or not the cut succeeds.
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(WholeFileError{WholeFileError::Step::Write, error});
  return {};
}

int write_fully(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace zarvi::base
