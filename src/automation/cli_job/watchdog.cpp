/*
 * Ends a job that outlives its limit: a named thread sleeps the limit away, then goes through the
 * shared exit object, which decides between this ending and one already under way.
 */
#include "automation/cli_job/watchdog.h"

#include <chrono>
#include <utility>
#include <thread>

#include "base/named_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::automation::cli_job {

std::string timeout_message(std::uint64_t secs) {
  return "zarvi: timed out after " + std::to_string(secs) +
         "s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n";
}

void timeout_watchdog(std::uint64_t secs, JobExit& exit) {
  // A limit beyond what the clock can hold sleeps in steps instead of overflowing.
  constexpr std::uint64_t kStep = 24ULL * 3600ULL;
  // With 200000 seconds the sleeps are 86400, 86400 and 27200; with 0 the loop is skipped and the
  // job ends at once.
  for (std::uint64_t left = secs; left > 0;) {
    const std::uint64_t now = left < kStep ? left : kStep;
    std::this_thread::sleep_for(std::chrono::seconds(now));
    left -= now;
  }
  exit.end(kTimeoutExitCode, timeout_message(secs));
}

void start_timeout_watchdog(std::uint64_t secs, std::shared_ptr<JobExit> exit) {
  // The thread's function owns a share of the exit object, so the reference it passes on stays
  // valid.
  Result<void> started =
      base::start_named_thread("cli-watchdog", [secs, exit = std::move(exit)] { timeout_watchdog(secs, *exit); });
  if (!started) base::fatal("zarvi: could not start the timeout watchdog: " + started.error());
}

}  // namespace zarvi::automation::cli_job
