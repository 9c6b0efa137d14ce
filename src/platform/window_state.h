// The window geometry kept between runs: ".window-state.json" in the application's config folder,
// one record per window label with the size, the position and whether it was maximized
// (visibility, decorations and full-screen state are not kept). A missing, unreadable or corrupt
// file means "no saved state", never a failure of the start; a record that does not read is
// skipped and the others still apply.
//
// File form (keys of each record in this order, labels sorted):
//   {"main":{"width":1280,"height":800,"x":40,"y":30,"maximized":false}}
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/environment.h"

namespace zarvi::platform {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// The geometry of the window as it was when not maximized, so that un-maximizing after a restore
// gives back the user's size; `maximized` says whether to maximize it afterwards. The shell keeps
// the window on a monitor that exists now.
struct WindowState {
  std::uint32_t width = 0;   // 1 to 2^31-1
  std::uint32_t height = 0;  // 1 to 2^31-1
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool maximized = false;

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// <config home>/<identifier>/.window-state.json
[[nodiscard]] Result<std::filesystem::path> window_state_path(
    std::string_view identifier, const EnvironmentLookup& env = user_folders_environment());

[[nodiscard]] WindowStates parse_window_states(std::string_view text);
[[nodiscard]] std::string window_states_json(const WindowStates& states);

// Reads the file; anything wrong with it gives the records that could be read (none at worst).
[[nodiscard]] WindowStates load_window_states(const std::filesystem::path& path);

// Replaces the whole file atomically, creating its folder when missing.
[[nodiscard]] Result<void> save_window_states(const std::filesystem::path& path,
                                              const WindowStates& states);

// Records one window's state and keeps the others' as the file holds them.
[[nodiscard]] Result<void> save_window_state(const std::filesystem::path& path,
                                             std::string_view label, const WindowState& state);

}  // namespace zarvi::platform
