#include "desktop_integration/wallpaper.h"

#include <array>
#include <algorithm>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace zarvi::desktop_integration {

namespace fs = std::filesystem;

std::string_view wallpaper_extension(std::string_view ext) {
  constexpr std::array<std::string_view, 4> kKnown = {"png", "jpg", "jpeg", "webp"};
  const auto known = std::ranges::find(kKnown, ext);
  return known != kKnown.end() ? *known : kKnown[0];
}

Result<fs::path> write_wallpaper_file(const fs::path& folder, std::string_view bytes, std::string_view ext) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  fs::path file = folder / ("wallpaper." + std::string(wallpaper_extension(ext)));
  // Replaced whole, so two calls at once leave one image or the other, never a mix.
  ZARVI_TRY(platform::replace_file_atomically(file, bytes, 0644));
  return file;
}

Result<void> apply_wallpaper(std::string_view /*path*/, std::string_view /*target*/) {
  return fail("unsupported");
}

}  // namespace zarvi::desktop_integration
