#include "support/process_probe.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "support/wait_until.h"

namespace zarvi::testing {

std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool process_group_gone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

bool wait_for_process_group_gone(pid_t pgid, std::chrono::milliseconds timeout) {
  return wait_until([&] { return process_group_gone(pgid); }, timeout,
                    "process group " + std::to_string(pgid) + " to end", std::chrono::milliseconds(10));
}

}  // namespace zarvi::testing
