#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

namespace zarvi::platform {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a program (or the leader of its group) has to end after SIGTERM before SIGKILL.
constexpr auto kTerminateGrace = 1s;
// Without a process descriptor to wait on (an old kernel), a deadline wait looks this often.
constexpr auto kPollInterval = 10ms;

std::string errno_text(int error) { return std::strerror(error); }

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's attribute and file-action objects, destroyed on every way out.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

int exit_code_of(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

Result<Process> Process::start(const ProcessSpec& spec) {
  if (spec.argv.empty()) return fail("no arguments to start " + spec.program.string() + " with");

  // Each descriptor first goes to a number above every target, so that placing one can never
  // overwrite the source of another; these copies are close-on-exec and end with the start.
  int above_targets = STDERR_FILENO + 1;
  for (const ChildDescriptor& d : spec.descriptors) above_targets = std::max(above_targets, d.target + 1);
  std::vector<base::UniqueFd> staged;
  staged.reserve(spec.descriptors.size());
  for (const ChildDescriptor& d : spec.descriptors) {
    base::UniqueFd copy(::fcntl(d.fd, F_DUPFD_CLOEXEC, above_targets));
    if (!copy.valid()) return fail(errno_text(errno));
    staged.push_back(std::move(copy));
  }

  SpawnSetup setup;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    // dup2 onto the target clears close-on-exec there, so only the targets reach the program.
    if (const int error = posix_spawn_file_actions_adddup2(&setup.actions, staged[i].get(), spec.descriptors[i].target);
        error != 0) {
      return fail(errno_text(error));
    }
  }
  short flags = POSIX_SPAWN_SETSIGMASK;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  if (!spec.default_signals.empty()) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : spec.default_signals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  if (spec.group == ProcessGroup::Own) {
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attributes, flags);

  const std::vector<std::string> environment = environment_with(current_environment(), spec.environment);
  std::vector<char*> argv = c_strings(spec.argv);
  std::vector<char*> envp = c_strings(environment);
  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, spec.program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                      envp.data());
      error != 0) {
    return fail(errno_text(error));
  }
  // glibc 2.36 declares pidfd_open without C linkage for C++: call the system call itself. On a
  // kernel without it, deadline waits poll instead.
  base::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return Process(pid, std::move(pidfd), spec.group);
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      group_(other.group_),
      exit_code_(other.exit_code_) {}

Process::~Process() {
  if (pid_ < 0) return;
  const bool ended = poll_exit().value_or(std::nullopt).has_value();
  // A group is signalled even when its leader ended: what the leader started may still run.
  if (group_ == ProcessGroup::Own || !ended) {
    signal(SIGTERM);
    if (!ended) (void)wait_until(Clock::now() + kTerminateGrace);
    if (group_ == ProcessGroup::Own || !exit_code_) signal(SIGKILL);
  }
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Process::signal(int sig) const noexcept { ::kill(group_ == ProcessGroup::Own ? -pid_ : pid_, sig); }

Result<std::optional<int>> Process::poll_exit() {
  if (exit_code_) return exit_code_;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return fail("waiting for it failed: " + errno_text(errno));
  }
  if (info.si_pid == 0) return std::optional<int>();
  exit_code_ = exit_code_of(info);
  return exit_code_;
}

Result<int> Process::wait() {
  if (exit_code_) return *exit_code_;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return fail("waiting for it failed: " + errno_text(errno));
  }
  exit_code_ = exit_code_of(info);
  return *exit_code_;
}

Result<std::optional<int>> Process::wait_until(Clock::time_point deadline) {
  for (;;) {
    const std::optional<int> code = ZARVI_TRY(poll_exit());
    if (code) return code;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::optional<int>();
    if (!pidfd_.valid()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(left, kPollInterval));
      continue;
    }
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd ready{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, static_cast<int>(std::min<decltype(millis)>(millis, INT_MAX))) < 0 && errno != EINTR) {
      return fail("waiting for it failed: " + errno_text(errno));
    }
  }
}

}  // namespace zarvi::platform
