// Ends an idle render server: every check period it looks at the activity record, and once the
// server has been idle for the configured limit it removes the discovery file and exits with 0.
#pragma once

#include <chrono>
#include <cstdint>

#include "automation/render/activity.h"
#include "platform/environment.h"

namespace zarvi::automation::render {

inline constexpr std::uint64_t kIdleDefaultSecs = 900;
inline constexpr std::chrono::milliseconds kIdleCheckPeriod{15'000};

// ZARVI_RENDER_IDLE in seconds: 900 when absent or unreadable; 0 keeps the server up.
[[nodiscard]] std::uint64_t idle_limit_secs(
    const platform::EnvironmentLookup& env = platform::process_environment());

// Whether the server has been idle for at least `limit_secs` at `now_ms`.
[[nodiscard]] bool idle_expired(const Activity& activity, std::uint64_t now_ms,
                                std::uint64_t limit_secs);

// The watchdog thread's body: never returns, since it ends the process.
[[noreturn]] void idle_watchdog(std::uint64_t limit_secs, Activity& activity,
                                std::chrono::milliseconds check_period);

// Starts the watchdog on a detached thread unless the limit is 0.
void start_idle_watchdog(std::uint64_t limit_secs, Activity& activity,
                         std::chrono::milliseconds check_period = kIdleCheckPeriod);

}  // namespace zarvi::automation::render
