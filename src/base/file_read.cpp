/*
 * Opens a path, checks the type and size of what was opened, and reads it in chunks until the end.
 * The whole-file call chains the two other steps, appending each chunk to a string, and passes an
 * error from either one on unchanged.
 */
#include "base/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zarvi::base {

namespace {

std::unexpected<FileReadError> error(FileReadError::Kind kind, int number = 0) {
  return std::unexpected(FileReadError{.kind = kind, .error = number});
}

}  // namespace

std::expected<UniqueFd, FileReadError> open_regular_file(const std::string& path, const FileReadOptions& options) {
  // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can refuse it.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (options.follow_links ? 0 : O_NOFOLLOW);
  UniqueFd file(::openat(options.folder, path.c_str(), flags));
  if (!file.valid()) return error(FileReadError::Kind::Open, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return error(FileReadError::Kind::Examine, errno);
  if (S_ISDIR(info.st_mode)) return error(FileReadError::Kind::Directory, EISDIR);
  if (!S_ISREG(info.st_mode)) return error(FileReadError::Kind::NotRegular);
  if (static_cast<std::uint64_t>(info.st_size) > options.limit) return error(FileReadError::Kind::TooLarge);
  return file;
}

std::expected<void, FileReadError> read_to_end(int file, std::uint64_t limit,
                                               const std::function<void(std::string_view)>& take) {
  std::uint64_t total = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(FileReadError::Kind::Read, errno);
    }
    if (n == 0) return {};
    // The file may grow while it is read.
    total += static_cast<std::uint64_t>(n);
    // Checked before the chunk is handed over, though earlier chunks have already gone to the
    // callback. With a limit of 100000, reads of 65536 and then 40000 bytes deliver the first and
    // fail on the second.
    if (total > limit) return error(FileReadError::Kind::TooLarge);
    take(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

std::expected<std::string, FileReadError> read_whole_file(const std::string& path, const FileReadOptions& options) {
  auto file = open_regular_file(path, options);
  if (!file) return std::unexpected(file.error());
  std::string content;
  struct stat info {};
  // The size only saves regrowth; if fstat fails, the string grows as chunks arrive.
  if (::fstat(file->get(), &info) == 0) content.reserve(static_cast<std::size_t>(info.st_size));
  auto read = read_to_end(file->get(), options.limit, [&content](std::string_view chunk) { content.append(chunk); });
  if (!read) return std::unexpected(read.error());
  return content;
}

std::string not_regular_file_text(const std::string& path) { return path + " is not a regular file"; }

}  // namespace zarvi::base
