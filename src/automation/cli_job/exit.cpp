#include "automation/cli_job/exit.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "automation/job_log.h"

namespace zarvi::automation::cli_job {

void JobExit::end(int code, std::string_view last_line) {
  bool already_ending = false;
  {
    std::lock_guard deciding(deciding_);
    already_ending = ending_.exchange(true);
  }
  if (already_ending) {
    // Another thread is ending the job; its verdict stands.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (!last_line.empty()) write_to_stderr(last_line);
  // Only the output streams: fflush(nullptr) would also wait for the lock of standard input.
  std::fflush(stdout);
  std::fflush(stderr);
  // NOTE: nothing of this process runs after this: no atexit handlers, no destructors; the
  // window, the runtime's tasks and the watchdog simply stop. The kernel closes every descriptor,
  // and WebKit's helper processes and a capture browser end when their pipes to us close.
  std::_Exit(code);
}

int JobExit::unless_ending(const std::function<int()>& step) {
  std::lock_guard deciding(deciding_);
  if (ending_.load()) return ECANCELED;
  return step();
}

}  // namespace zarvi::automation::cli_job
