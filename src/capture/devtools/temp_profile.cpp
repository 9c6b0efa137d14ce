/*
 * Makes and sweeps locked scratch folders under the system's temporary folder; both functions use
 * the same base and name prefix, so the sweep looks exactly where create() puts its folders.
 */
#include "capture/devtools/temp_profile.h"

#include <string>
#include <system_error>

namespace zarvi::capture::devtools {

Result<TempProfile> TempProfile::create() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return fail("temporary profile folder: " + error.message());
  auto folder = platform::LockedScratchFolder::create(base, kNamePrefix);
  if (!folder) return fail("temporary profile folder: " + folder.error());
  return TempProfile(std::move(*folder));
}

void TempProfile::remove_abandoned() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Without a temporary folder the sweep is skipped silently.
  if (!error) platform::LockedScratchFolder::remove_abandoned(base, kNamePrefix);
}

}  // namespace zarvi::capture::devtools
