#include "automation/cli_job_exit.h"

#include <cstdio>
#include <cstdlib>

namespace zarvi::automation {

void cli_end_process(int code) {
  // Only the output streams: fflush(nullptr) would also wait for the lock of standard input.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace zarvi::automation
