/*
 * Passes one job outcome between threads through a lock and a condition variable. send stores the
 * first outcome and wakes the waiters; wait_until sleeps until there is an outcome, a poisoned
 * lock or a passed deadline.
 */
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

Deadline deadline_after(std::uint64_t limit_secs) {
  const Deadline now = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Deadline::max() - now);
  // room is rounded down to whole seconds, so any smaller limit can be added without overflow.
  // Comparing unsigned keeps a huge limit from turning negative in the cast below.
  if (limit_secs >= static_cast<std::uint64_t>(room.count())) return Deadline::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(limit_secs));
}

std::optional<RenderOutcome> OutcomeChannel::wait_for(std::uint64_t limit_secs) {
  return wait_until(deadline_after(limit_secs));
}

std::optional<RenderOutcome> OutcomeChannel::wait_until(Deadline deadline) {
  auto guard = outcome_.lock(kOutcomePoisoned);
  if (!guard) return poisoned_outcome();
  // Poison counts as ready because send stores nothing after it, and a waiter without a deadline
  // would never wake.
  const auto ready = [&] { return outcome_.is_poisoned() || (*guard)->has_value(); };
  if (deadline == Deadline::max()) {
    arrived_.wait(guard->unique_lock(), ready);
  } else if (!arrived_.wait_until(guard->unique_lock(), deadline, ready)) {
    return std::nullopt;
  }
  if (outcome_.is_poisoned()) return poisoned_outcome();
  // The optional stays engaged after the move, so a later send is still dropped.
  return std::move(**guard);
}

}  // namespace zarvi::automation::render
