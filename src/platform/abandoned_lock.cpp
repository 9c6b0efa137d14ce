#include "platform/abandoned_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace zarvi::platform {

base::UniqueFd lock_if_abandoned(int folder_fd, const std::string& name) {
  base::UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return {};
  struct stat locked {};
  if (::fstat(file.get(), &locked) != 0 || !S_ISREG(locked.st_mode)) return {};
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return {};  // its owner still runs
  // Between the open and the lock the file may have been removed and the name taken again: go
  // on only when the name still leads to what was locked.
  struct stat named {};
  if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != locked.st_dev ||
      named.st_ino != locked.st_ino) {
    return {};
  }
  return file;
}

}  // namespace zarvi::platform
