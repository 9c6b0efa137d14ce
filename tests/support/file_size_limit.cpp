/*
 * Sets the limits and the SIGXFSZ handling inside the forked child before the body runs, so the
 * test's own process keeps its settings; a failed setrlimit ends the child with 126.
 */
#include "support/file_size_limit.h"

#include <signal.h>
#include <unistd.h>

namespace zarvi::testing {

namespace {

// pause returns after each handled signal, hence the loop.
void wait_forever(int) {
  for (;;) ::pause();
}

}  // namespace

Result<ChildProcess> fork_with_file_size_limit(rlim_t limit, AtFileSizeLimit at_limit,
                                               const std::function<int()>& body) {
  return ChildProcess::fork_running([&] {
    const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
    const rlimit size{.rlim_cur = limit, .rlim_max = limit};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0) return 126;
    if (at_limit == AtFileSizeLimit::FailTheWrite) ::signal(SIGXFSZ, SIG_IGN);
    if (at_limit == AtFileSizeLimit::Hang) ::signal(SIGXFSZ, wait_forever);
    return body();
  });
}

}  // namespace zarvi::testing
