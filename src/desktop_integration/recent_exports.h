// RecentExports: managed state of the graphical run: the canonical paths of the exports the page
// reported in this run, oldest first, so that only those can be revealed in the file manager.
// Starts empty; nothing is kept across runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/poisonable.h"
#include "base/result.h"

namespace zarvi::desktop_integration {

struct RecentExports {
  static constexpr std::size_t kLimit = 32;

  base::Poisonable<std::vector<std::filesystem::path>> paths;
};

// desktop_note_export: remembers the file the page has just written, by its canonical path (a
// path noted again moves to the newest place; the 33rd distinct path pushes out the oldest).
// Errors: "saved export is unavailable: {cause}", "saved export is not a file",
// "poisoned lock: another task failed inside". A failure leaves the list as it was.
[[nodiscard]] Result<void> note_export(RecentExports& exports, std::string_view path);

// The canonical path of `path` when it is one of the noted exports. Errors: "saved export is
// unavailable: {cause}", "that path was not written by this Zarvi session" (also when the lock is
// poisoned).
[[nodiscard]] Result<std::filesystem::path> find_noted_export(RecentExports& exports, std::string_view path);

}  // namespace zarvi::desktop_integration
