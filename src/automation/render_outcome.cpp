/*
 * Hands one result from a sending thread to a waiting one; a mutex guards the slot and a condition
 * variable wakes the waiter.
 */
#include "automation/render_outcome.h"

#include <chrono>

namespace zarvi::automation {

void RenderOutcomeChannel::send(RenderOutcome outcome) {
  {
    std::lock_guard lock(mutex_);
    if (outcome_) return;
    outcome_ = std::move(outcome);
  }
  arrived_.notify_all();
}

std::optional<RenderOutcome> RenderOutcomeChannel::wait_for(std::uint64_t limit_secs) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return outcome_.has_value(); };

  const auto now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  // Adding a limit this large to now would overflow the clock's range, so it waits with no
  // deadline instead.
  if (limit_secs >= static_cast<std::uint64_t>(room.count())) {
    arrived_.wait(lock, ready);
  } else {
    const auto deadline = now + std::chrono::seconds(static_cast<std::int64_t>(limit_secs));
    if (!arrived_.wait_until(lock, deadline, ready)) return std::nullopt;
  }
  return std::move(outcome_);
}

}  // namespace zarvi::automation
