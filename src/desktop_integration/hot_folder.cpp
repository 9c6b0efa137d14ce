/*
 * Replaces the watched folder under the lock of HotFolder: the old watcher is dropped first, then
 * the new path is checked and its watcher started, which hands its files to the events object from
 * then on.
 */
#include "desktop_integration/hot_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/folder_watcher.h"

namespace zarvi::desktop_integration {

namespace fs = std::filesystem;

Result<void> set_hot_folder(HotFolder& hot_folder, DesktopEvents& events, const std::optional<std::string>& path) {
  auto watcher = hot_folder.watcher.lock("poisoned lock: another task failed inside");
  if (!watcher) return fail(std::move(watcher).error());
  // Held for the whole call: two calls never run their watchers side by side.
  (*watcher)->reset();
  if (!path) return {};

  // With an error code, is_directory answers false for a missing or unreadable path instead of
  // throwing.
  std::error_code error;
  if (!fs::is_directory(*path, error)) return fail("not a directory: " + *path);
  fs::path folder = fs::absolute(*path, error);
  if (error) return fail("not a directory: " + *path);
  std::unique_ptr<platform::FolderWatcher> started = ZARVI_TRY(platform::FolderWatcher::start(
      std::move(folder),
      [&events](const fs::path& file, platform::FileIdentity folder) {
        // `events` is captured by reference, so it must outlive the watcher stored below.
        events.push_path_event(DesktopEventKind::HotfolderFile, file, folder);
      }));
  **watcher = std::move(started);
  return {};
}

}  // namespace zarvi::desktop_integration
