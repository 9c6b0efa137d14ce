#include "base/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace zarvi::base {

namespace {

// Takes back a failed append: the file is cut to where the append began, but only when it still
// ends where the append's last byte went (with O_APPEND the offset is just past it); a file that
// grew since holds someone else's bytes after ours, and one that shrank has lost them already.
// The caller hears of the failure whether or not the cut succeeds.
void cut_back(int fd, off_t began, off_t ended) {
  struct stat now {};
  if (ended <= began || ::fstat(fd, &now) != 0 || now.st_size != ended) return;
  [[maybe_unused]] const int cut = ::ftruncate(fd, began);
}

}  // namespace

Result<void> write_whole_file(const std::string& path, std::string_view bytes, mode_t mode) {
  const auto written = write_whole_file(path, bytes, WholeFileOptions{.mode = mode});
  if (!written) return fail(whole_file_error_text(written.error()));
  return {};
}

std::expected<void, WholeFileError> write_whole_file(const std::string& path, std::string_view bytes,
                                                     const WholeFileOptions& options) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (options.append ? O_APPEND : O_TRUNC) |
                    (options.follow_links ? 0 : O_NOFOLLOW) | (options.wait_for_reader ? 0 : O_NONBLOCK);
  UniqueFd fd(::open(path.c_str(), flags, options.mode));
  if (!fd.valid()) return std::unexpected(WholeFileError{WholeFileError::Step::Open, errno});
  // Opened without waiting; the bytes themselves are written as to any file.
  if (!options.wait_for_reader) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  struct stat before {};
  const bool regular = ::fstat(fd.get(), &before) == 0 && S_ISREG(before.st_mode);
  int error = 0;
  if (options.force_mode && regular && ::fchmod(fd.get(), options.mode) != 0) error = errno;
  if (error == 0) error = write_fully(fd.get(), bytes);
  // Where an append began and ended, so that a failed one can be taken back whole.
  const bool can_cut_back = options.append && regular;
  const off_t ended = can_cut_back ? ::lseek(fd.get(), 0, SEEK_CUR) : 0;
  // A file system that writes back at close (NFS) reports a failed write there. The descriptor is
  // gone after close, failed or not: a second one keeps the file open for cutting back.
  UniqueFd for_cutting(can_cut_back ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error != 0 && for_cutting.valid()) cut_back(for_cutting.get(), before.st_size, ended);
  if (error != 0) return std::unexpected(WholeFileError{WholeFileError::Step::Write, error});
  return {};
}

std::string whole_file_error_text(const WholeFileError& error) {
  std::string text = std::strerror(error.error);
  if (error.step == WholeFileError::Step::Sync) {
    text += " (the new content is in place, but its folder could not be flushed to disk: it may not survive a power cut)";
  }
  return text;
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
