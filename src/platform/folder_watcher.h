// Watches one folder (not its subfolders) with inotify on a thread of its own and reports each
// regular file that has arrived there complete:
// - a file created since the watch began, at the first close after writing that leaves it
//   non-empty (each creation of a name counts anew, so a name removed and made again is new);
// - a file moved in, an editor's rename over an older file included, at the move;
// - a hard link made in the folder, at its creation when it is non-empty.
// Only what lstat finds to be a regular file counts: a planted symbolic link is never reported, so
// it cannot make some other file readable. Rewrites of reported or older files are not reported.
//
// The folder is listed once its watch is on, so nothing arrives unseen in between: what the first
// listing finds was there before (not reported) unless its events say it has just arrived (then it
// is reported once; a file is told apart by its device and inode).
//
// The watching does not end by itself. When the folder goes away (removed, or renamed: the watch
// would follow it elsewhere) or the watch fails, it is set up again on the same path every two
// seconds; each time it is, and whenever the kernel dropped events, the folder is read through and
// its non-empty regular files that were not reported yet are reported then. A link at the path is
// followed again only if the path was a link when the watching began (to whatever folder it names
// then, whose files are all new); a link put in the place of a real folder is never followed.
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

  // Test seam: `watch_added` runs on the first watch once the watch is on and before the folder
  // is listed, so that a test can make a file in that moment.
  struct Seams {
    std::function<void()> watch_added;
  };

  // `folder` as it will be reported (made absolute by the caller, not canonical). Errors are the
  // system's text ("No such file or directory (os error 2)").
  [[nodiscard]] static Result<std::unique_ptr<FolderWatcher>> start(std::filesystem::path folder, OnFile on_file,
                                                                    const Seams& seams = {});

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
