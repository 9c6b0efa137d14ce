/*
 * Forks a program into a process group of its own, talks to it over pipes and ends the group with
 * the object. spawn sets up the pid and descriptors, and both line readers share one buffered
 * loop. wait_exit is the one place that reaps the child and stores its exit code; wait_group_gone
 * and terminate build on it. A pid_ of -1 means that there is no process left to signal, after a
 * move or after terminate.
 */
#include "e2e/harness/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <tuple>

extern char** environ;

namespace zarvi::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Inherited entries named in either list are dropped before set_env is appended: with PATH=/a
// inherited and PATH=/b set, only PATH=/b remains. A name in both lists ends up set, as unset_env
// filters just the inherited entries.
std::vector<std::string> child_environment(const ChildSpec& spec) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [set_name, value] : spec.set_env) replaced = replaced || name == set_name;
    for (const std::string& unset : spec.unset_env) replaced = replaced || name == unset;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : spec.set_env) env.push_back(name + "=" + value);
  return env;
}

// Leaves -1 behind, so a second call does nothing and cannot close a number that has been reused
// since.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& spec) {
  int in_pipe[2];
  int out_pipe[2];
  int report_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original ends out of the new program; dup2 clears the flag on the
  // copies it makes under another number. If the child kept the write end of its own input, it
  // would never see the end of it.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    return fail(std::string("pipe: ") + std::strerror(errno));
  }
  if (spec.report_fd && ::pipe2(report_pipe, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));

  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(spec);
  std::vector<char*> envp;
  // These pointers lead into env_strings, which must not change or go away before the exec.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string err_path = spec.stderr_file.empty() ? "/dev/null" : spec.stderr_file.string();
  const int report_target = spec.report_fd.value_or(-1);
  const pid_t parent = ::getpid();

  // fork rather than posix_spawn: the child must die with the test (PR_SET_PDEATHSIG), also when
  // the test is killed and no destructor runs.
  const pid_t pid = ::fork();
  if (pid < 0) return fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would follow; a changed parent
    // pid reveals that.
    if (::getppid() != parent) ::_exit(127);
    // Blocked and ignored signals survive exec, so the mask is emptied and the dispositions are
    // reset. SIGKILL and SIGSTOP are left out because they cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    }
    // When the file cannot be opened, err is negative and the child keeps the test's own standard
    // error.
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // report_target comes last because a pipe end may hold that number: with in_pipe[0] and the
    // target both 3, the input is already copied to 0 when 3 is overwritten. A failure here or in
    // exec shows up as exit code 127, not as an error of spawn.
    if (::dup2(in_pipe[0], STDIN_FILENO) < 0 || ::dup2(out_pipe[1], STDOUT_FILENO) < 0 ||
        (err >= 0 && ::dup2(err, STDERR_FILENO) < 0) ||
        (report_target >= 0 && ::dup2(report_pipe[1], report_target) < 0)) {
      ::_exit(127);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // As long as the parent held a write end itself, reading that pipe would never reach its end.
  if (report_pipe[1] >= 0) ::close(report_pipe[1]);
  ChildProcess child;
  child.pid_ = pid;
  child.stdin_fd_ = in_pipe[1];
  child.stdout_fd_ = out_pipe[0];
  child.report_fd_ = report_pipe[0];
  // The group exists once the child has called setpgid; do it here too so that no signal to the
  // group can miss it.
  ::setpgid(pid, pid);
  // glibc 2.36 declares pidfd_open without C linkage for C++: call the system call itself.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, child.pid_, 0));
  return child;
}

// The source keeps no pid or descriptor, so its destructor signals and closes nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      report_fd_(std::exchange(other.report_fd_, -1)),
      stdout_buffer_(std::move(other.stdout_buffer_)),
      report_buffer_(std::move(other.report_buffer_)),
      stdout_eof_(other.stdout_eof_),
      report_eof_(other.report_eof_),
      exit_code_(other.exit_code_) {}

// terminate comes first because it still waits on pidfd_.
ChildProcess::~ChildProcess() {
  terminate();
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(report_fd_);
  close_fd(pidfd_);
}

Result<void> ChildProcess::write_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::size_t written = 0;
  // A pipe may take only part of a long line, so the loop continues from the first byte not yet
  // written.
  while (written < text.size()) {
    const ssize_t n = ::write(stdin_fd_, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("write to the child: ") + std::strerror(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

void ChildProcess::close_stdin() { close_fd(stdin_fd_); }

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  return read_line_from(stdout_fd_, stdout_buffer_, stdout_eof_, timeout);
}

std::optional<std::string> ChildProcess::read_report_line(std::chrono::milliseconds timeout) {
  return read_line_from(report_fd_, report_buffer_, report_eof_, timeout);
}

// Serves from the buffer first and reads only when it holds no full line: after one read of
// "a\nb\nc", two calls return a and b without reading, and c waits for its line break.
std::optional<std::string> ChildProcess::read_line_from(int fd, std::string& buffer, bool& eof,
                                                        std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    if (eof || fd < 0) return std::nullopt;
    pollfd waiting{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout leaves eof false, which lets stdout_closed tell it from the end of the stream.
    if (ready <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error counts as the end too. The next round finds no line break and returns
      // nothing, while unfinished text stays in the buffer.
      eof = true;
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls get the stored code, also after terminate has
  // reset pid_.
  if (exit_code_ || pid_ < 0) return exit_code_;
  if (pidfd_ >= 0) {
    pollfd waiting{.fd = pidfd_, .events = POLLIN, .revents = 0};
    while (::poll(&waiting, 1, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, pidfd_ >= 0 ? WNOHANG : 0);
  if (reaped != pid_) return std::nullopt;
  // A child ended by SIGKILL, signal 9, gives 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

bool ChildProcess::wait_group_gone(std::chrono::milliseconds timeout) {
  if (pid_ < 0) return true;
  const Clock::time_point deadline = Clock::now() + timeout;
  // A group has no event to wait on: look again every few milliseconds until it is empty. The
  // child is reaped on the way, since a zombie still counts as a member.
  for (;;) {
    if (!exit_code_) std::ignore = wait_exit(std::chrono::milliseconds(0));
    // Signal 0 delivers nothing and only asks whether the group has members; an error other than
    // ESRCH counts as still there. The deadline is checked afterwards, so a timeout of 0 still
    // looks once.
    if (::kill(-pid_, 0) != 0 && errno == ESRCH) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A group that is already empty gets no signal. Otherwise this can block for about ten seconds,
// five after each signal.
void ChildProcess::terminate() {
  if (pid_ < 0) return;
  close_fd(stdin_fd_);
  if (!wait_group_gone(std::chrono::milliseconds(0))) {
    ::kill(-pid_, SIGTERM);
    if (!wait_group_gone(std::chrono::seconds(5))) {
      ::kill(-pid_, SIGKILL);
      std::ignore = wait_group_gone(std::chrono::seconds(5));
    }
  }
  // Makes a second call, such as the destructor's, do nothing instead of signalling a group id the
  // system may have given out again.
  pid_ = -1;
}

}  // namespace zarvi::e2e
