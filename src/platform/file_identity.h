// Which file a descriptor or a path stands for: its device and inode. A name can be made to point
// elsewhere (a folder renamed and a link put in its place); the identity of what was found under it
// cannot, so comparing identities tells whether a name still leads where it led before.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace zarvi::platform {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FollowLinks { Yes, No };

[[nodiscard]] std::optional<FileIdentity> identity_of(int fd);
[[nodiscard]] std::optional<FileIdentity> identity_of(const std::filesystem::path& path, FollowLinks follow);

}  // namespace zarvi::platform
