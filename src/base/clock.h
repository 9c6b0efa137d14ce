// The two clocks of the program: wall-clock time for timestamps sent between devices or kept for
// ageing, and a monotonic clock for time limits and idling, which the user changing the system
// time must not disturb.
#pragma once

#include <chrono>
#include <cstdint>

namespace zarvi::base {

// Milliseconds since 1970-01-01 00:00 UTC; a clock set earlier than that reads 0.
[[nodiscard]] std::uint64_t wall_clock_ms();
[[nodiscard]] std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now);

// Milliseconds since an arbitrary fixed point (the system's boot); only differences mean anything.
[[nodiscard]] std::uint64_t monotonic_ms();

}  // namespace zarvi::base
