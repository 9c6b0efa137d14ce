#include "automation/render/activity.h"

#include "base/clock.h"

namespace zarvi::automation::render {

Activity::Activity(MonotonicMs now) : now_(std::move(now)) { touch(); }

Activity::Activity() : Activity([] { return base::monotonic_ms(); }) {}

void Activity::touch() { render_last_activity_ms_.store(now_(), std::memory_order_relaxed); }

Activity::JobScope::JobScope(Activity& activity) : activity_(activity) {
  activity_.jobs_running_.fetch_add(1, std::memory_order_relaxed);
}

// The stamp is set before the job stops counting, so the watchdog never sees a finished job with
// the stamp of its start.
Activity::JobScope::~JobScope() {
  activity_.touch();
  activity_.jobs_running_.fetch_sub(1, std::memory_order_seq_cst);
}

std::uint64_t Activity::idle_ms(std::uint64_t now_ms) const {
  if (jobs_running_.load(std::memory_order_seq_cst) > 0) return 0;
  const std::uint64_t last = last_activity_ms();
  return now_ms > last ? now_ms - last : 0;
}

Activity& process_activity() {
  static Activity activity;
  return activity;
}

}  // namespace zarvi::automation::render
