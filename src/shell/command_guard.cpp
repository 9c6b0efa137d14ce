#include "shell/command_guard.h"

#include <unistd.h>

namespace zarvi::shell {

void report_late_command_exception(const std::string& command, const char* what) {
  const std::string line = "zarvi: command " + command + " failed after answering: " + what + "\n";
  // One write, so that lines of several threads do not interleave.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zarvi::shell
