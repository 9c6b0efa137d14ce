#include "capture/devtools/temp_profile.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace zarvi::capture::devtools {

Result<TempProfile> TempProfile::create() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return fail("temporary profile folder: " + error.message());
  std::string pattern = (base / "zarvi-browser-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail("temporary profile folder: " + std::string(std::strerror(errno)));
  return TempProfile(std::filesystem::path(pattern));
}

TempProfile::~TempProfile() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarvi::capture::devtools
