#include "automation/render/idle_watchdog.h"

#include <unistd.h>

#include <limits>
#include <thread>

#include "automation/cli_timeout.h"
#include "automation/render/process_exit.h"
#include "base/named_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::automation {

std::uint64_t render_idle_limit_secs(const platform::EnvironmentLookup& env) {
  const std::optional<std::string> value = env("ZARVI_RENDER_IDLE");
  if (!value) return kRenderIdleDefaultSecs;
  return parse_seconds_setting(*value).value_or(kRenderIdleDefaultSecs);
}

bool render_idle_expired(const RenderActivity& activity, std::uint64_t now_ms, std::uint64_t limit_secs) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit_ms = limit_secs > kMax / 1000 ? kMax : limit_secs * 1000;
  return activity.idle_ms(now_ms) >= limit_ms;
}

void render_idle_watchdog(std::uint64_t limit_secs, RenderActivity& activity,
                          std::chrono::milliseconds check_period) {
  for (;;) {
    std::this_thread::sleep_for(check_period);
    if (render_idle_expired(activity, activity.now_ms(), limit_secs)) break;
  }
  const std::string line =
      "zarvi: render server idle for " + std::to_string(limit_secs) + "s, exiting\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  // At once: a connection or a job in progress is cut off; only the exit cleanups run.
  render_end_process(0);
}

void render_start_idle_watchdog(std::uint64_t limit_secs, RenderActivity& activity,
                                std::chrono::milliseconds check_period) {
  if (limit_secs == 0) return;
  auto started = base::start_named_thread("render-idle", [limit_secs, &activity, check_period] {
    render_idle_watchdog(limit_secs, activity, check_period);
  });
  if (!started) base::fatal("zarvi: could not start the idle watchdog: " + started.error());
}

}  // namespace zarvi::automation
