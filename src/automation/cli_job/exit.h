// How a command-line job ends: one way out for every ending (cli_done, cli_fail, the watchdog, a
// tool page that cannot be loaded), whichever thread decides. The first ending writes its last
// line, flushes the output streams and ends the process; an ending that comes while that one is
// under way waits for it instead of writing a second verdict or changing the exit code.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>

namespace zarvi::automation::cli_job {

class JobExit {
 public:
  // Writes `last_line` (if any) to standard error, flushes, and exits with `code` at once.
  [[noreturn]] void end(int code, std::string_view last_line = {});

  // Runs `step` and gives its result unless the job is ending (then ECANCELED, and `step` does not
  // run); no ending begins while it runs. For the step that makes an export count, so that it
  // happens before the job's verdict or not at all.
  [[nodiscard]] int unless_ending(const std::function<int()>& step);

 private:
  std::mutex deciding_;  // held to begin an ending, and around a step that must not overlap one
  std::atomic<bool> ending_{false};
};

}  // namespace zarvi::automation::cli_job
