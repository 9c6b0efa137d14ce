/*
 * Scans /proc for processes of one group that are not zombies. The group check walks the entries
 * and has live_member parse each process's stat line; the waiting function repeats that scan with
 * a short sleep in between. Nothing is kept from one scan to the next, so an answer is a snapshot
 * that may already be outdated.
 */
#include "platform/process_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"

namespace zarvi::platform {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The state letter and process group from /proc/<pid>/stat ("pid (comm) S ppid pgrp ...").
bool live_member(std::string_view pid, pid_t group) {
  const std::string path = "/proc/" + std::string(pid) + "/stat";
  // A process can end between the directory listing and this open; it then counts as not live.
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  std::array<char, 512> buffer{};
  const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
  if (n <= 0) return false;
  std::string_view text(buffer.data(), static_cast<std::size_t>(n));
  // The command name may hold anything, parentheses too: the fields start after the last ')'.
  const std::size_t close = text.rfind(')');
  // Requiring a character beyond ") " keeps front() below valid. For "7 (a) b) S 1 42 0" the text
  // left is "S 1 42 0".
  if (close == std::string_view::npos || close + 2 >= text.size()) return false;
  text.remove_prefix(close + 2);
  const char state = text.front();
  if (state == 'Z' || state == 'X') return false;
  // Two rounds turn "S 1 42 0" into "42 0"; from_chars then stops at the space and yields 42.
  for (int skip = 0; skip < 2; ++skip) {  // state, ppid
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return false;
    text.remove_prefix(space + 1);
  }
  pid_t pgrp = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), pgrp);
  return parsed.ec == std::errc() && pgrp == group;
}

}  // namespace

bool group_has_live_process(pid_t group) {
  std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() < '0' || name.front() > '9') continue;
    if (live_member(name, group)) return true;
  }
  return false;
}

bool wait_for_group_to_end(pid_t group, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Scanning before looking at the clock gives even a zero limit one full check.
    if (!group_has_live_process(group)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace zarvi::platform
