// Starting another program: an argument vector (never a shell), environment changes, descriptors
// of ours placed at chosen numbers in the child, and optionally a process group of its own. The
// handle waits for the program's end, with or without a deadline, and ends what still runs when
// it is dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/child_environment.h"

namespace zarvi::platform {

// One descriptor of this process that the child sees under `target` (this process keeps its own).
struct ChildDescriptor {
  int fd;
  int target;
};

enum class ProcessGroup {
  // The child stays in this process's group: a terminal's Ctrl-C reaches it.
  Inherit,
  // The child leads a group of its own; dropping the handle ends the whole group.
  Own,
};

struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> argv;  // argv[0] first
  std::vector<EnvChange> environment;
  std::vector<ChildDescriptor> descriptors;
  ProcessGroup group = ProcessGroup::Inherit;
  // Signals the child starts with at their default action, whatever this process does with them
  // (for those it ignores while the child runs). The child starts with no signal blocked.
  std::vector<int> default_signals;
};

class Process {
 public:
  // The error is the system's text when the program cannot be started ("No such file or directory").
  [[nodiscard]] static Result<Process> start(const ProcessSpec& spec);

  Process(Process&& other) noexcept;
  Process& operator=(Process&&) = delete;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Ends what still runs: SIGTERM to the program (or its whole group), SIGKILL after a short
  // grace, and reaps it.
  ~Process();

  [[nodiscard]] pid_t pid() const noexcept { return pid_; }

  // The program's exit code, or 128 + the signal that ended it.
  [[nodiscard]] Result<int> wait();

  // The same, or nothing when `deadline` came first (the program runs on).
  [[nodiscard]] Result<std::optional<int>> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  Process(pid_t pid, base::UniqueFd pidfd, ProcessGroup group) noexcept
      : pid_(pid), pidfd_(std::move(pidfd)), group_(group) {}

  // The code once the program ended; it stays unreaped (a zombie) until the handle goes, so its
  // process and group ids cannot be reused while we may still signal them.
  [[nodiscard]] Result<std::optional<int>> poll_exit();
  void signal(int sig) const noexcept;

  pid_t pid_ = -1;
  base::UniqueFd pidfd_;
  ProcessGroup group_;
  std::optional<int> exit_code_;
};

}  // namespace zarvi::platform
