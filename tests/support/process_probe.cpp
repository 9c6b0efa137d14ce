/*
 * Reads facts about processes from /proc and by signal 0. A process may end while it is being
 * looked at, so a /proc file that cannot be read gives an empty string or a skipped entry, not an
 * error. The wait for a group is the group check, polled through wait_until.
 */
#include "support/process_probe.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/wait_until.h"

namespace zarvi::testing {

std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<pid_t> children_named(pid_t parent, std::string_view name) {
  std::vector<pid_t> children;
  std::error_code error;
  // Given an error code, the iterator's constructor does not throw when /proc cannot be opened;
  // the loop then has nothing to visit.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string number = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, parsed] = std::from_chars(number.data(), number.data() + number.size(), pid);
    // Only names that are a number to the last character are processes: "self" does not parse, and
    // "12x" would stop before its end.
    if (parsed != std::errc() || end != number.data() + number.size()) continue;
    std::ifstream in(entry.path() / "stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // "pid (comm) state ppid …": the name may hold spaces and parentheses, so it ends at the last ')'.
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    // From "7 (a b) c) S 3" the name is "a b) c" and the rest is " S 3", so state is S and ppid is
    // 3.
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (!(rest >> state >> ppid)) continue;
    if (ppid == parent && state != 'Z' && std::string_view(stat).substr(open + 1, close - open - 1) == name) {
      children.push_back(pid);
    }
  }
  return children;
}

// Signal 0 delivers nothing and a negative pid addresses the group. Only ESRCH means that no
// process is left; EPERM would mean that one exists.
bool process_group_gone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

bool wait_for_process_group_gone(pid_t pgid, std::chrono::milliseconds timeout) {
  return wait_until([&] { return process_group_gone(pgid); }, timeout,
                    "process group " + std::to_string(pgid) + " to end", std::chrono::milliseconds(10));
}

}  // namespace zarvi::testing
