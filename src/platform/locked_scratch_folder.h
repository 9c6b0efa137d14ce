// A private scratch folder under a shared parent (the temporary folder) that its owner keeps an
// flock on for as long as it lives. A process killed outright cannot remove its folder, but the
// kernel drops its lock, so a later process can tell an abandoned folder from one in use and
// remove it.
//
// The lock file is made and locked while the folder still has a hidden staging name (a leading
// "."), which no sweep looks at; only then does the folder take its final name. So a folder under
// its final name always has a held lock while its owner lives, and a sweep never takes a folder
// that is being made.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"

namespace zarvi::platform {

class LockedScratchFolder {
 public:
  // The name of the lock file inside every such folder; the owner's files go beside it.
  static constexpr std::string_view kLockFileName = ".scratch-lock";

  // Creates `parent`/`prefix` + six random characters (mode 0700) and locks it. `prefix` must not
  // begin with ".". `between_steps`, when given, is called with the folder's current path after
  // each step of the making (staged, locked); tests run a sweep there.
  [[nodiscard]] static Result<LockedScratchFolder> create(
      const std::filesystem::path& parent, std::string_view prefix,
      const std::function<void(const std::filesystem::path&)>& between_steps = {});

  // Removes the folders `parent`/`prefix`* of the effective user whose lock is free: their owner
  // has ended. Other users' folders, links, and folders whose lock file cannot be opened (such as
  // one that is being removed by its owner) are left alone. Failures are not reported: what
  // cannot be removed now is tried again by the next sweep.
  static void remove_abandoned(const std::filesystem::path& parent, std::string_view prefix);

  LockedScratchFolder(LockedScratchFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  LockedScratchFolder& operator=(LockedScratchFolder&&) = delete;
  LockedScratchFolder(const LockedScratchFolder&) = delete;
  LockedScratchFolder& operator=(const LockedScratchFolder&) = delete;
  // Removes the folder with everything in it, then lets go of the lock.
  ~LockedScratchFolder();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  LockedScratchFolder(std::filesystem::path path, base::UniqueFd lock) : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  base::UniqueFd lock_;
};

}  // namespace zarvi::platform
