// The user's folders that the program keeps its files in, found the XDG way (base-directory rules
// and the user-directories file). Every lookup reads the environment anew; nothing is cached, so a
// changed environment is seen at the next call. By default the home comes from the user database
// when HOME is not set (environment.h).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/environment.h"

namespace zarvi::platform {

// $XDG_DATA_HOME, else ~/.local/share. An empty or relative XDG_* value (or HOME) counts as unset,
// as the base-directory rules say.
[[nodiscard]] Result<std::filesystem::path> data_home(
    const EnvironmentLookup& env = user_folders_environment());

// $XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] Result<std::filesystem::path> config_home(
    const EnvironmentLookup& env = user_folders_environment());

// The per-user application-data folders named by the application identifier. Linux knows no
// roaming/local split: both are <data home>/<identifier>.
[[nodiscard]] Result<std::filesystem::path> roaming_app_data_dir(
    std::string_view identifier, const EnvironmentLookup& env = user_folders_environment());
[[nodiscard]] Result<std::filesystem::path> local_app_data_dir(
    std::string_view identifier, const EnvironmentLookup& env = user_folders_environment());

// <config home>/<identifier>: the window state.
[[nodiscard]] Result<std::filesystem::path> app_config_dir(
    std::string_view identifier, const EnvironmentLookup& env = user_folders_environment());

// The user's Downloads folder: XDG_DOWNLOAD_DIR of "user-dirs.dirs" in the config home, else
// ~/Downloads.
[[nodiscard]] Result<std::filesystem::path> downloads_dir(
    const EnvironmentLookup& env = user_folders_environment());

}  // namespace zarvi::platform
