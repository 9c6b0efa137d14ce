// How a command-line job ends: one way out for every ending (cli_done, cli_fail, the watchdog, a
// tool page that cannot be loaded), whichever thread decides. The first ending writes its last
// line, flushes the output streams and ends the process; an ending that comes while that one is
// under way waits for it instead of writing a second verdict or changing the exit code.
#pragma once

#include <atomic>
#include <string_view>

namespace zarvi::automation::cli_job {

class JobExit {
 public:
  // Writes `last_line` (if any) to standard error, flushes, and exits with `code` at once.
  [[noreturn]] void end(int code, std::string_view last_line = {});

 private:
  std::atomic<bool> ending_{false};
};

}  // namespace zarvi::automation::cli_job
