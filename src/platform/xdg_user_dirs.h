// Reader of the XDG user-directories file ("user-dirs.dirs" in the config home), where desktops
// record the user's Downloads, Pictures, … folders as shell assignments:
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zarvi::platform {

// The folder that `content` assigns to XDG_<name>_DIR (name such as "DOWNLOAD"), or nothing.
// A value must be double-quoted and either absolute or "$HOME" followed by "/…"; other values are
// skipped, as are "$HOME" values when `home` is unknown. The last usable assignment wins, as when
// the shell sources the file.
[[nodiscard]] std::optional<std::filesystem::path> find_xdg_user_dir(
    std::string_view content, std::string_view name,
    const std::optional<std::filesystem::path>& home);

}  // namespace zarvi::platform
