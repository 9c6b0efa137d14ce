/*
 * Enforces a job's time limit from a detached thread, which sleeps in bounded steps, writes the
 * timeout message and then ends the whole process with the timeout code.
 */
#include "automation/cli_job_watchdog.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "automation/cli_job_exit.h"
#include "automation/cli_job_log.h"
#include "base/terminate_handler.h"

namespace zarvi::automation {

std::string cli_timeout_message(std::uint64_t secs) {
  return "zarvi: timed out after " + std::to_string(secs) +
         "s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n";
}

void cli_timeout_watchdog(std::uint64_t secs) {
  // A limit beyond what the clock can hold sleeps in steps instead of overflowing.
  constexpr std::uint64_t kStep = 24ULL * 3600ULL;
  // A limit of 90 takes one sleep; 100000 takes two, of 86400 and 13600 seconds.
  for (std::uint64_t left = secs; left > 0;) {
    const std::uint64_t now = left < kStep ? left : kStep;
    std::this_thread::sleep_for(std::chrono::seconds(now));
    left -= now;
  }
  // The message has to come first, since the next call never returns.
  write_to_stderr(cli_timeout_message(secs));
  cli_end_process(kCliTimeoutExitCode);
}

void cli_start_timeout_watchdog(std::uint64_t secs) {
  try {
    // Nobody joins this thread: it either ends the process or disappears with it.
    std::thread(cli_timeout_watchdog, secs).detach();
  } catch (const std::system_error& error) {
    base::fatal(std::string("zarvi: could not start the timeout watchdog: ") + error.what());
  }
}

}  // namespace zarvi::automation
