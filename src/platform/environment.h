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

}  // namespace zarvi::platform
