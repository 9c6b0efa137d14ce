// When the render server last did something, for its idle watchdog. The stamp is read on the
// monotonic clock, so setting the system time neither ends the server early nor keeps it up.
// A job in progress counts as activity however long it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace zarvi::automation::render {

class Activity {
 public:
  using MonotonicMs = std::function<std::uint64_t()>;

  explicit Activity(MonotonicMs now);
  Activity();  // on base::monotonic_ms

  // Sets the stamp to now.
  void touch();

  [[nodiscard]] std::uint64_t now_ms() const { return now_(); }
  [[nodiscard]] std::uint64_t last_activity_ms() const {
    return render_last_activity_ms_.load(std::memory_order_relaxed);
  }

  // Marks a job as running for its lifetime; the stamp is set again when it ends.
  class [[nodiscard]] JobScope {
   public:
    explicit JobScope(Activity& activity);
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

   private:
    Activity& activity_;
  };

  // Milliseconds without activity at `now_ms`: 0 while a job runs or when `now_ms` is before the
  // stamp.
  [[nodiscard]] std::uint64_t idle_ms(std::uint64_t now_ms) const;

 private:
  MonotonicMs now_;
  std::atomic<std::uint64_t> render_last_activity_ms_{0};
  std::atomic<std::uint32_t> jobs_running_{0};
};

// The process-wide record that the server thread writes and the idle watchdog reads.
[[nodiscard]] Activity& process_activity();

}  // namespace zarvi::automation::render
