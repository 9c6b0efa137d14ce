// The wallpaper commands' own work: the image file the page hands over is kept as "wallpaper.{ext}"
// in the local application-data folder, and one place would apply a wallpaper (this build cannot).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zarvi::desktop_integration {

// "png", "jpg", "jpeg" or "webp" when `ext` is exactly one of them (no dot, lower case); else "png".
[[nodiscard]] std::string_view wallpaper_extension(std::string_view ext);

// Creates `folder` (and its parents) and replaces "wallpaper.{extension}" in it with `bytes`, as
// they are. Gives the file's path; errors are the system's text.
[[nodiscard]] Result<std::filesystem::path> write_wallpaper_file(const std::filesystem::path& folder,
                                                                 std::string_view bytes, std::string_view ext);

// The one place a wallpaper would be applied (`target` would name the screen); neither text is read
// on this build, which always answers "unsupported".
[[nodiscard]] Result<void> apply_wallpaper(std::string_view path, std::string_view target);

}  // namespace zarvi::desktop_integration
