/*
 * Turns an optional deadline into the int time-out that poll() takes, measured afresh at each
 * call.
 */
#include "platform/net/deadline.h"

#include <limits>

namespace zarvi::platform::net {

int poll_timeout_ms(const std::optional<Deadline>& deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // With 0.2 ms left this gives 1; 0 would make poll() return at once.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

}  // namespace zarvi::platform::net
