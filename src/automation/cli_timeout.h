// The time limit of a tool job (command-line or render job), from ZARVI_CLI_TIMEOUT, and the
// grammar that the program's seconds settings share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/environment.h"

namespace zarvi::automation {

inline constexpr std::uint64_t kCliTimeoutDefaultSecs = 90;

// An optional "+", then one or more ASCII digits and nothing else, fitting 64 bits. No white
// space, no sign "-", no fraction.
[[nodiscard]] std::optional<std::uint64_t> parse_seconds_setting(std::string_view text);

// ZARVI_CLI_TIMEOUT in seconds; 90 when it is absent, unreadable or 0.
[[nodiscard]] std::uint64_t cli_timeout_secs(
    const platform::EnvironmentLookup& env = platform::process_environment());

}  // namespace zarvi::automation
