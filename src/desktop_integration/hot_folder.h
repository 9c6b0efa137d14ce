// HotFolder: managed state of the graphical run for the one watched hot folder. Files that arrive
// there complete (platform/folder_watcher.h) are announced to the page as "hotfolderFile" events and
// become readable through desktop_read_file. Nothing is kept across runs: the page sets the folder
// again at each start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/poisonable.h"
#include "base/result.h"
#include "desktop_integration/desktop_events.h"

namespace zarvi::platform {
class FolderWatcher;
}

namespace zarvi::desktop_integration {

struct HotFolder {
  // Set while a folder is watched. (A shared_ptr, so the type may stay incomplete here.)
  base::Poisonable<std::shared_ptr<platform::FolderWatcher>> watcher;
};

// desktop_hotfolder_set: stops the folder watched so far (on every call, before `path` is looked
// at), then with a path watches that folder. A relative path is taken against the working folder
// and reported that way, not made canonical. Errors: "poisoned lock: another task failed inside"
// (the old watcher keeps running), "not a directory: {path as given}", the system's text when the
// watch cannot be set up; after any of the last two nothing is watched.
[[nodiscard]] Result<void> set_hot_folder(HotFolder& hot_folder, DesktopEvents& events,
                                          const std::optional<std::string>& path);

}  // namespace zarvi::desktop_integration
