// Environment lookups behind a value, so that code which depends on the environment can be run
// against a made-up one (tests) without touching the process environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zarvi::platform {

// Gives the value of one environment variable, or nothing when it is not set. Set but empty is an
// empty string: callers decide what empty means.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment at the time of each call.
[[nodiscard]] EnvironmentLookup process_environment();

// The process environment as the user's folders are found from it: HOME, when it is not set to an
// absolute folder, is the home folder of the user database's entry for this user, as the shell and
// the toolkit find it, so that a program started with an emptied environment still has its folders.
[[nodiscard]] EnvironmentLookup user_folders_environment();

}  // namespace zarvi::platform
