#include "automation/render/outcome.h"

#include <chrono>

namespace zarvi::automation::render {

namespace {

RenderOutcome poisoned_outcome() { return outcome::Failed{std::string(kOutcomePoisoned)}; }

}  // namespace

void OutcomeChannel::send(RenderOutcome outcome) {
  {
    auto guard = outcome_.lock(kOutcomePoisoned);
    // A poisoned channel wakes its waiter below, which then reports the poison.
    if (guard && !**guard) **guard = std::move(outcome);
  }
  arrived_.notify_all();
}

std::optional<RenderOutcome> OutcomeChannel::wait_for(std::uint64_t limit_secs) {
  using Clock = std::chrono::steady_clock;
  auto guard = outcome_.lock(kOutcomePoisoned);
  if (!guard) return poisoned_outcome();
  const auto ready = [&] { return outcome_.is_poisoned() || (*guard)->has_value(); };

  const auto now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  if (limit_secs >= static_cast<std::uint64_t>(room.count())) {
    arrived_.wait(guard->unique_lock(), ready);
  } else {
    const auto deadline = now + std::chrono::seconds(static_cast<std::int64_t>(limit_secs));
    if (!arrived_.wait_until(guard->unique_lock(), deadline, ready)) return std::nullopt;
  }
  if (outcome_.is_poisoned()) return poisoned_outcome();
  return std::move(**guard);
}

}  // namespace zarvi::automation::render
