// Watches one folder (not its subfolders) with inotify on a thread of its own and reports each
// regular file that has arrived there complete:
// - a file created since the watch began, at the first close after writing that leaves it
//   non-empty (each creation of a name counts anew, so a name removed and made again is new);
// - a file moved in, an editor's rename over an older file included, at the move;
// - a hard link made in the folder, at its creation when it is non-empty.
// Only what lstat finds to be a regular file counts: a planted symbolic link is never reported, so
// it cannot make some other file readable. Rewrites of reported or older files are not reported.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/result.h"

namespace zarvi::desktop_integration {

class HotFolderWatcher {
 public:
  // Called on the watcher's thread with the folder's path joined with the file's name.
  using OnFile = std::function<void(const std::filesystem::path&)>;

  // `folder` as it will be reported (made absolute by the caller, not canonical). Errors are the
  // system's text ("No such file or directory (os error 2)").
  [[nodiscard]] static Result<std::unique_ptr<HotFolderWatcher>> start(std::filesystem::path folder, OnFile on_file);

  HotFolderWatcher(const HotFolderWatcher&) = delete;
  HotFolderWatcher& operator=(const HotFolderWatcher&) = delete;
  // Stops the watching; once it returns, `on_file` is not called again.
  ~HotFolderWatcher();

  struct Shared;

 private:
  explicit HotFolderWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace zarvi::desktop_integration
