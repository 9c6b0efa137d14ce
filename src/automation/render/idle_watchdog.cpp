/*
 * Polls the activity record on a thread of its own and ends the process once it has been quiet too
 * long. start_idle_watchdog launches the loop, idle_expired decides each round, and end_process
 * runs the exit cleanups first.
 */
#include "automation/render/idle_watchdog.h"

#include <unistd.h>

#include <limits>
#include <thread>

#include "automation/cli_timeout.h"
#include "automation/render/process_exit.h"
#include "base/named_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::automation::render {

std::uint64_t idle_limit_secs(const platform::EnvironmentLookup& env) {
  const std::optional<std::string> value = env("ZARVI_RENDER_IDLE");
  if (!value) return kIdleDefaultSecs;
  return parse_seconds_setting(*value).value_or(kIdleDefaultSecs);
}

bool idle_expired(const Activity& activity, std::uint64_t now_ms, std::uint64_t limit_secs) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping: 900 becomes 900000 ms, while a limit above kMax / 1000 becomes
  // kMax, not a small number that would expire early.
  const std::uint64_t limit_ms = limit_secs > kMax / 1000 ? kMax : limit_secs * 1000;
  return activity.idle_ms(now_ms) >= limit_ms;
}

void idle_watchdog(std::uint64_t limit_secs, Activity& activity,
                   std::chrono::milliseconds check_period) {
  for (;;) {
    // Sleeping before the check lets the exit come about one period late: with 900 s and 15 s,
    // after 900 to 915 s of idleness.
    std::this_thread::sleep_for(check_period);
    if (idle_expired(activity, activity.now_ms(), limit_secs)) break;
  }
  const std::string line =
      "zarvi: render server idle for " + std::to_string(limit_secs) + "s, exiting\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  // At once: a connection or a job in progress is cut off; only the exit cleanups run.
  end_process(0);
}

void start_idle_watchdog(std::uint64_t limit_secs, Activity& activity,
                         std::chrono::milliseconds check_period) {
  // Without this return a limit of 0 would count as expired on the first check.
  if (limit_secs == 0) return;
  // activity is held by reference, so it must outlive the thread, which runs until the process
  // ends.
  auto started = base::start_named_thread("render-idle", [limit_secs, &activity, check_period] {
    idle_watchdog(limit_secs, activity, check_period);
  });
  if (!started) base::fatal("zarvi: could not start the idle watchdog: " + started.error());
}

}  // namespace zarvi::automation::render
