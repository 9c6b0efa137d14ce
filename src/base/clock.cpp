/*
 * Reads the system and steady clocks as whole milliseconds in unsigned 64-bit counts.
 */
#include "base/clock.h"

namespace zarvi::base {

std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Cast straight to unsigned, a negative count would wrap round to a huge timestamp; -5 becomes 0
  // instead.
  return since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
}

std::uint64_t wall_clock_ms() { return wall_clock_ms(std::chrono::system_clock::now()); }

std::uint64_t monotonic_ms() {
  const auto since_start =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint64_t>(since_start.count());
}

}  // namespace zarvi::base
