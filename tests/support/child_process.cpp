/*
 * Starts a program or a forked copy of the test, talks to it over pipes, and collects its output
 * and exit code. spawn prepares descriptors, arguments and environment before fork, then moves the
 * test's pipe ends into the ChildProcess. read_line and finish share one buffer per stream, so
 * lines already taken do not appear again in Finished. wait_exit alone reaps the child and keeps
 * its code; finish, wait_group_gone and terminate go through it. The destructor runs terminate, so
 * an early return from a test also ends the child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>

#include "support/wait_until.h"

extern char** environ;

namespace zarvi::testing {

namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, which makes poll look once without blocking; a negative number would
// make it wait forever.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Inherited entries that set_env or unset_env name are dropped first and set_env is appended last,
// so the old value never stands beside the new one. With A=0 and B=2 inherited and A=1 set, the
// child gets B=2, A=1. A name in both lists ends up set.
std::vector<std::string> child_environment(const ChildSpec& spec) {
  std::vector<std::string> env;
  if (spec.base_env == BaseEnvironment::Inherit) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [set_name, value] : spec.set_env) replaced = replaced || name == set_name;
      for (const std::string& unset : spec.unset_env) replaced = replaced || name == unset;
      if (!replaced) env.emplace_back(entry);
    }
  }
  for (const auto& [name, value] : spec.set_env) env.push_back(name + "=" + value);
  return env;
}

// The child's end of one standard descriptor, prepared before fork (after it, only
// async-signal-safe calls are allowed), and the test's end when it is a pipe.
struct Plumbing {
  // Stays invalid for Inherit and Closed, which tells spawn to skip the dup2.
  base::UniqueFd child_end;
  base::UniqueFd test_end;
  bool close_in_child = false;
};

// The target decides the direction: for standard input the child gets the read end, ends[0], and
// the test the write end; for any other target, the report descriptor included, it is the reverse.
Result<Plumbing> plumb(const Stdio& stdio, int target) {
  Plumbing plumbing;
  const bool input = target == STDIN_FILENO;
  switch (stdio.kind()) {
    case Stdio::Kind::Pipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return fail(system_error("pipe"));
      plumbing.child_end.reset(input ? ends[0] : ends[1]);
      plumbing.test_end.reset(input ? ends[1] : ends[0]);
      break;
    }
    // The read end is closed before fork, so the child does not inherit one either, and its write
    // raises SIGPIPE, or fails with EPIPE if it ignores that signal.
    case Stdio::Kind::PipeWithoutReader: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return fail(system_error("pipe"));
      ::close(ends[0]);
      plumbing.child_end.reset(ends[1]);
      break;
    }
    case Stdio::Kind::Null:
      plumbing.child_end.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
      if (!plumbing.child_end.valid()) return fail(system_error("/dev/null"));
      break;
    case Stdio::Kind::File:
      plumbing.child_end.reset(input ? ::open(stdio.path().c_str(), O_RDONLY | O_CLOEXEC)
                                     : ::open(stdio.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (!plumbing.child_end.valid()) return fail(system_error(stdio.path().string()));
      break;
    case Stdio::Kind::Inherit:
      break;
    case Stdio::Kind::Closed:
      plumbing.close_in_child = true;
      break;
  }
  return plumbing;
}

// The first steps of every child: its own group if asked, death with the test, default signals.
void become_child(ProcessGroup group, pid_t parent) {
  if (group == ProcessGroup::Own) ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // PR_SET_PDEATHSIG covers only a parent that dies after the call. If the test ended between fork
  // and prctl, the child already has another parent and leaves here.
  if (::getppid() != parent) ::_exit(127);
  // Blocked and ignored signals survive exec, so without this reset the test's own settings could
  // keep SIGTERM from ending the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const ChildSpec& spec) {
  if (spec.argv.empty()) return fail("no program to start");
  std::array<Plumbing, 3> stdio{
      ZARVI_TRY(plumb(spec.in, STDIN_FILENO)),
      ZARVI_TRY(plumb(spec.out, STDOUT_FILENO)),
      ZARVI_TRY(plumb(spec.err, STDERR_FILENO)),
  };
  Plumbing report;
  if (spec.report_fd) report = ZARVI_TRY(plumb(Stdio::pipe(), *spec.report_fd));

  std::vector<char*> argv;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = child_environment(spec);
  // These pointers refer into env_strings, which must be complete by now: growing it could move
  // the strings.
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string folder = spec.working_folder.string();
  const int report_target = spec.report_fd.value_or(-1);
  // Taken before fork, since getpid in the child would give the child's own number.
  const pid_t parent = ::getpid();

  // fork rather than posix_spawn: the child must die with the test (PR_SET_PDEATHSIG), also when
  // the test is killed and no destructor runs.
  const pid_t pid = ::fork();
  if (pid < 0) return fail(system_error("fork"));
  if (pid == 0) {
    become_child(spec.group, parent);
    // Every child end is above 2 (the test's own standard descriptors are open), so no dup2
    // below overwrites an end another one still needs.
    for (int target = 0; target < 3; ++target) {
      const int from = stdio[static_cast<std::size_t>(target)].child_end.get();
      // The originals are close-on-exec but a dup2 copy is not, so the program keeps just the
      // numbered copy.
      if (from >= 0 && ::dup2(from, target) < 0) ::_exit(127);
    }
    if (report_target >= 0 && ::dup2(report.child_end.get(), report_target) < 0) ::_exit(127);
    // fork gave the child copies of the test's descriptors, so one that is to be absent must be
    // closed here.
    for (int target = 0; target < 3; ++target) {
      if (stdio[static_cast<std::size_t>(target)].close_in_child) ::close(target);
    }
    // 126 means the working folder could not be entered; 127 means a failed descriptor setup or
    // exec. spawn has succeeded by then, so these reach the test as exit codes.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  ChildProcess child;
  child.pid_ = pid;
  child.group_ = spec.group;
  child.in_ = std::move(stdio[0].test_end);
  child.out_.fd = std::move(stdio[1].test_end);
  child.err_.fd = std::move(stdio[2].test_end);
  child.report_.fd = std::move(report.test_end);
  // The group exists once the child has called setpgid; do it here too so that no signal to the
  // group can miss it.
  if (spec.group == ProcessGroup::Own) ::setpgid(pid, pid);
  // glibc 2.36 declares pidfd_open without C linkage for C++: call the system call itself.
  child.pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // The test's copies of the child ends are closed as stdio and report go out of scope. If one
  // stayed open, reading that pipe would never reach its end.
  return child;
}

// The copy keeps the test's standard descriptors and gets no pipes. _exit skips exit handlers and
// the flushing of buffers copied from the test, and passes on the low 8 bits of the result: 256
// arrives as 0.
Result<ChildProcess> ChildProcess::fork_running(const std::function<int()>& body, ProcessGroup group) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(system_error("fork"));
  if (pid == 0) {
    become_child(group, parent);
    ::_exit(body());
  }
  ChildProcess child;
  child.pid_ = pid;
  child.group_ = group;
  if (group == ProcessGroup::Own) ::setpgid(pid, pid);
  child.pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return child;
}

// When finish fails, the local child is destroyed on return, so a program that ran out of time is
// ended too.
Result<Finished> ChildProcess::run(const ChildSpec& spec, std::chrono::milliseconds timeout) {
  ChildProcess child = ZARVI_TRY(spawn(spec));
  return child.finish(timeout);
}

// The source's pid_ becomes -1, so its destructor does not end the process that this object now
// owns.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      pidfd_(std::move(other.pidfd_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      report_(std::move(other.report_)),
      exit_code_(other.exit_code_) {}

ChildProcess::~ChildProcess() { terminate(); }

// One write may take only part of the bytes, so the loop goes on from the offset reached. It
// blocks while the pipe is full, with no timeout: the child has to be reading.
Result<void> ChildProcess::write(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(in_.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("write to the child"));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> ChildProcess::write_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  return write(text);
}

void ChildProcess::close_stdin() { in_.reset(); }

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  return read_line_from(out_, timeout);
}

std::optional<std::string> ChildProcess::read_report_line(std::chrono::milliseconds timeout) {
  return read_line_from(report_, timeout);
}

// The buffer is searched before polling because one read can bring several lines. After "a\nb\nc"
// this call returns "a", the next returns "b" without reading, and "c" waits for its line feed.
std::optional<std::string> ChildProcess::read_line_from(Reader& reader, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = reader.buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = reader.buffer.substr(0, end);
      reader.buffer.erase(0, end + 1);
      return line;
    }
    if (reader.eof || !reader.fd.valid()) return std::nullopt;
    pollfd waiting{.fd = reader.fd.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // After a timeout the partial line stays buffered, and a later call goes on from there.
    if (ready <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = ::read(reader.fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reader.eof = true;
      continue;
    }
    reader.buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

// One deadline covers both the outputs and the exit. Standard input is closed first so that a
// program reading it to the end can finish. An output also counts as open while a grandchild still
// holds it.
Result<Finished> ChildProcess::finish(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  close_stdin();
  // Both outputs at once: a program that fills one pipe while the test waits on the other would
  // never end.
  for (;;) {
    std::array<Reader*, 2> readers{&out_, &err_};
    std::array<pollfd, 2> waiting{};
    nfds_t count = 0;
    // waiting has no gaps, so polled records whose entry is whose: once standard output has ended,
    // entry 0 is standard error.
    std::array<Reader*, 2> polled{};
    for (Reader* reader : readers) {
      if (!reader->fd.valid() || reader->eof) continue;
      waiting[count] = {.fd = reader->fd.get(), .events = POLLIN, .revents = 0};
      polled[count++] = reader;
    }
    if (count == 0) break;
    const int ready = ::poll(waiting.data(), count, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return fail("the program did not close its output in time");
    for (nfds_t i = 0; i < count; ++i) {
      // POLLHUP is reported without being asked for, and the read it leads to returns 0 at the end
      // of the pipe.
      if (waiting[i].revents == 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(polled[i]->fd.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        polled[i]->eof = true;
      } else {
        polled[i]->buffer.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  const std::optional<int> code = wait_exit(std::chrono::milliseconds(remaining_ms(deadline)));
  if (!code) return fail("the program did not end in time");
  return Finished{.out = std::exchange(out_.buffer, {}), .err = std::exchange(err_.buffer, {}), .exit_code = *code};
}

// waitpid has no timeout, so poll waits on the pidfd, which turns readable when the process ends,
// and WNOHANG then collects the status. Without a pidfd, waitpid blocks until the exit. The code
// is kept because a process can be reaped only once.
std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_ || pid_ < 0) return exit_code_;
  if (pidfd_.valid()) {
    pollfd waiting{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
    while (::poll(&waiting, 1, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(pid_, &status, pidfd_.valid() ? WNOHANG : 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid_) return std::nullopt;
  // A child killed by SIGTERM (15) gives 143, as in a shell.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

bool ChildProcess::wait_group_gone(std::chrono::milliseconds timeout) {
  if (pid_ < 0) return true;
  if (group_ != ProcessGroup::Own) return wait_exit(timeout).has_value();
  // A group has no event to wait on: look again every few milliseconds until it is empty. The
  // child is reaped on the way, since a zombie still counts as a member.
  return wait_until(
      [&] {
        if (!exit_code_) std::ignore = wait_exit(std::chrono::milliseconds(0));
        // Signal 0 delivers nothing and only checks for existence. A failure other than ESRCH,
        // such as EPERM, means that members remain.
        return ::kill(-pid_, 0) != 0 && errno == ESRCH;
      },
      timeout, "process group " + std::to_string(pid_) + " to end");
}

// Reaches the child alone, not its group. Once the child is reaped its number may be reused, so a
// known exit code stops the signal.
void ChildProcess::send_signal(int signal) const {
  if (pid_ >= 0 && !exit_code_) ::kill(pid_, signal);
}

void ChildProcess::terminate() {
  if (pid_ < 0) return;
  close_stdin();
  const pid_t target = group_ == ProcessGroup::Own ? -pid_ : pid_;
  // Looks at the group rather than the child, since members can outlive their leader. This first
  // look also reaps a child that has already ended.
  if (!wait_group_gone(std::chrono::milliseconds(0))) {
    ::kill(target, SIGTERM);
    if (!wait_group_gone(std::chrono::seconds(5))) {
      ::kill(target, SIGKILL);
      std::ignore = wait_group_gone(std::chrono::seconds(5));
    }
  }
  // Makes later calls, the destructor's included, return at once. exit_code_ stays, so wait_exit
  // still answers.
  pid_ = -1;
}

}  // namespace zarvi::testing
