/*
 * Checks the conversion of wall-clock times to unsigned milliseconds with fixed time points, then
 * compares both live clocks with the standard ones.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace zarvi::base {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(Clock, WallClockCountsMillisecondsSince1970AndNeverGoesBelowZero) {
  struct Case {
    system_clock::time_point at;
    std::uint64_t ms;
  };
  const system_clock::time_point epoch;
  // Fractions are cut off, so 1999 microseconds give 1. Times before 1970 give 0, as a negative
  // count would wrap to a huge unsigned value.
  const Case cases[] = {
      {epoch, 0},
      {epoch + milliseconds(1234), 1234},
      {epoch + std::chrono::microseconds(1999), 1},
      {epoch + milliseconds(1'700'000'000'123), 1'700'000'000'123},
      {epoch - milliseconds(1), 0},
      {epoch - std::chrono::hours(24 * 365), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wall_clock_ms(c.at), c.ms);
}

TEST(Clock, ReadsTheSystemClocksInMilliseconds) {
  const auto as_ms = [](auto time_point) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<milliseconds>(time_point.time_since_epoch()).count());
  };
  // Each clock is read directly before and after the call under test, so the result must lie
  // between the two without any tolerance for a slow machine.
  const auto wall_before = as_ms(system_clock::now());
  const auto steady_before = as_ms(std::chrono::steady_clock::now());
  const auto wall = wall_clock_ms();
  const auto steady = monotonic_ms();
  const auto wall_after = as_ms(system_clock::now());
  const auto steady_after = as_ms(std::chrono::steady_clock::now());
  EXPECT_GE(wall, wall_before);
  EXPECT_LE(wall, wall_after);
  EXPECT_GE(steady, steady_before);
  EXPECT_LE(steady, steady_after);
}

}  // namespace
}  // namespace zarvi::base
