// Finds an installed Chromium-family browser: known install places first, then the usual program
// names on PATH. Debian's /usr/bin/chromium is a shell wrapper whose start-up checks fail on some
// machines, so the real binary behind it comes first.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::capture::devtools {

inline constexpr std::string_view kKnownBrowserPaths[] = {
    "/usr/lib/chromium/chromium",         // Debian's chromium package
    "/usr/lib/chromium-browser/chromium-browser",
    "/opt/google/chrome/chrome",          // Google's package
};

inline constexpr std::string_view kBrowserProgramNames[] = {
    "chromium", "chromium-browser", "google-chrome", "google-chrome-stable", "chrome",
};

struct BrowserSearch {
  std::span<const std::string_view> known_paths = kKnownBrowserPaths;
  std::span<const std::string_view> program_names = kBrowserProgramNames;
  std::optional<std::string> path_variable;  // PATH; absent: nothing is searched there
};

// The first executable regular file of the search. The error says where it looked.
[[nodiscard]] Result<std::filesystem::path> find_browser(const BrowserSearch& search);

// The search above with this process's PATH.
[[nodiscard]] Result<std::filesystem::path> find_installed_browser();

}  // namespace zarvi::capture::devtools
