/*
 * Turns what the stat calls find into a device and inode pair; when the call fails the result is
 * empty and errno keeps its reason, which the folder watcher puts in its error text.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace zarvi::platform {

namespace {

FileIdentity identity(const struct stat& info) { return {.device = info.st_dev, .inode = info.st_ino}; }

}  // namespace

std::optional<FileIdentity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return identity(info);
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path, FollowLinks follow) {
  struct stat info {};
  const int found = follow == FollowLinks::Yes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (found != 0) return std::nullopt;
  return identity(info);
}

}  // namespace zarvi::platform
