// The time limit of a command-line job: a detached thread that ends the process with exit code 2
// once the limit has passed, whatever the page is doing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "automation/cli_job/exit.h"

namespace zarvi::automation::cli_job {

inline constexpr int kTimeoutExitCode = 2;

// "zarvi: timed out after {n}s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n"
[[nodiscard]] std::string timeout_message(std::uint64_t secs);

// The thread's body: sleeps `secs`, then ends the job with the message and kTimeoutExitCode.
[[noreturn]] void timeout_watchdog(std::uint64_t secs, JobExit& exit);

// Starts the watchdog on a detached thread; a thread that cannot start is a fatal error.
void start_timeout_watchdog(std::uint64_t secs, std::shared_ptr<JobExit> exit);

}  // namespace zarvi::automation::cli_job
