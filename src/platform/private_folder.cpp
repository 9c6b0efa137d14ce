#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/unique_fd.h"

namespace zarvi::platform {

namespace {

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
  const std::string name = folder.string();
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the new folder is ours to set exactly.
    if (::chmod(folder.c_str(), 0700) != 0) {
      return fail("could not set up " + name + ": " + std::strerror(errno));
    }
    return {};
  }
  if (errno != EEXIST) return fail("could not create " + name + ": " + std::strerror(errno));

  // Judged through a descriptor, so that what is checked is what was opened.
  const base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOTDIR || errno == ELOOP) return fail(name + " is not a folder");
    return fail("could not open " + name + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail("could not inspect " + name + ": " + std::strerror(errno));
  if (info.st_uid != ::geteuid()) return fail(name + " belongs to another user");
  if ((info.st_mode & 077) != 0) {
    return fail(name + " is open to other users (mode " + octal_mode(info.st_mode) + ")");
  }
  return {};
}

}  // namespace zarvi::platform
