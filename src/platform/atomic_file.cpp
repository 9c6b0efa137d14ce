#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/frames.h"

namespace zarvi::platform {

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                                     ExistingMode existing) {
  struct stat current {};
  if (existing == ExistingMode::Keep && ::stat(path.c_str(), &current) == 0) mode = current.st_mode & 07777;

  std::string temporary =
      (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));

  Result<void> done;
  if (::fchmod(fd, mode) != 0) done = fail(std::strerror(errno));
  if (done) done = base::write_all(fd, bytes);
  if (done && ::fsync(fd) != 0) done = fail(std::strerror(errno));
  if (::close(fd) != 0 && done) done = fail(std::strerror(errno));
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0) done = fail(std::strerror(errno));
  if (!done) ::unlink(temporary.c_str());
  return done;
}

}  // namespace zarvi::platform
