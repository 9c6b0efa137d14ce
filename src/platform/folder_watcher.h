// Watches one folder (not its subfolders) with inotify on a thread of its own and reports each
// regular file that has arrived there complete:
// - a file created since the watch began, at the first close after writing that leaves it
//   non-empty (each creation of a name counts anew, so a name removed and made again is new);
// - a file moved in, an editor's rename over an older file included, at the move;
// - a hard link made in the folder, at its creation when it is non-empty.
// Only what lstat finds to be a regular file counts: a planted symbolic link is never reported, so
// it cannot make some other file readable. Rewrites of reported or older files are not reported.
//
// The watching does not end by itself. When the folder goes away (removed, or renamed: the watch
// would follow it elsewhere) or the watch fails, it is set up again on the same path every two
// seconds, without following a link put there; each time it is, and whenever the kernel dropped
// events, the folder is read through and its non-empty regular files that were not reported yet
// are reported then.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/file_identity.h"

namespace zarvi::platform {

class FolderWatcher {
 public:
  // Called on the watcher's thread with the folder's path joined with the file's name, and the
  // folder the file was found in.
  using OnFile = std::function<void(const std::filesystem::path& file, FileIdentity folder)>;

  // `folder` as it will be reported (made absolute by the caller, not canonical). Errors are the
  // system's text ("No such file or directory (os error 2)").
  [[nodiscard]] static Result<std::unique_ptr<FolderWatcher>> start(std::filesystem::path folder, OnFile on_file);

  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;
  // Stops the watching; once it returns, `on_file` is not called again.
  ~FolderWatcher();

  struct Shared;

 private:
  explicit FolderWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace zarvi::platform
