// A point on the monotonic clock by which a socket operation must be done. One deadline can cover
// several reads (a whole frame), so a peer that trickles bytes cannot stretch it.
#pragma once

#include <chrono>
#include <optional>

namespace zarvi::platform::net {

using Deadline = std::chrono::steady_clock::time_point;

// No deadline: wait as long as it takes.
inline constexpr std::optional<Deadline> kNoDeadline = std::nullopt;

[[nodiscard]] inline Deadline deadline_after(std::chrono::steady_clock::duration span) {
  return std::chrono::steady_clock::now() + span;
}

// Milliseconds left for poll(): -1 without a deadline, 0 once it has passed, rounded up so that a
// wait never ends just before its deadline and spins.
[[nodiscard]] int poll_timeout_ms(const std::optional<Deadline>& deadline);

}  // namespace zarvi::platform::net
