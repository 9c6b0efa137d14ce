#include "automation/render/activity.h"

#include "base/clock.h"

namespace zarvi::automation {

RenderActivity::RenderActivity(MonotonicMs now) : now_(std::move(now)) { touch(); }

RenderActivity::RenderActivity() : RenderActivity([] { return base::monotonic_ms(); }) {}

void RenderActivity::touch() { render_last_activity_ms_.store(now_(), std::memory_order_relaxed); }

RenderActivity::JobScope::JobScope(RenderActivity& activity) : activity_(activity) {
  activity_.jobs_running_.fetch_add(1, std::memory_order_relaxed);
}

// The stamp is set before the job stops counting, so the watchdog never sees a finished job with
// the stamp of its start.
RenderActivity::JobScope::~JobScope() {
  activity_.touch();
  activity_.jobs_running_.fetch_sub(1, std::memory_order_seq_cst);
}

std::uint64_t RenderActivity::idle_ms(std::uint64_t now_ms) const {
  if (jobs_running_.load(std::memory_order_seq_cst) > 0) return 0;
  const std::uint64_t last = last_activity_ms();
  return now_ms > last ? now_ms - last : 0;
}

RenderActivity& render_activity() {
  static RenderActivity activity;
  return activity;
}

}  // namespace zarvi::automation
