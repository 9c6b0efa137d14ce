#include "support/process_probe.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

namespace zarvi::testing {

std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool process_group_gone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

bool wait_for_process_group_gone(pid_t pgid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!process_group_gone(pgid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zarvi::testing
