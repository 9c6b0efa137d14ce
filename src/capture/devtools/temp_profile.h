// A fresh, private (0700) profile folder for a browser launched without one, removed with
// everything in it when the owner goes (after the browser has ended). It stays locked while its
// owner lives, so that the folder of a process that was killed outright is removed by a later
// sweep instead of staying in the temporary folder for good.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "platform/locked_scratch_folder.h"

namespace zarvi::capture::devtools {

class TempProfile {
 public:
  // The start of every such folder's name under the system's temporary folder.
  static constexpr std::string_view kNamePrefix = "zarvi-browser-";

  // Under the system's temporary folder, named "zarvi-browser-" and six random characters.
  [[nodiscard]] static Result<TempProfile> create();

  // Removes this user's profile folders whose owner has ended (killed before it could remove its
  // own); folders in use, and other users', stay.
  static void remove_abandoned();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return folder_.path(); }

 private:
  explicit TempProfile(platform::LockedScratchFolder folder) : folder_(std::move(folder)) {}

  platform::LockedScratchFolder folder_;
};

}  // namespace zarvi::capture::devtools
