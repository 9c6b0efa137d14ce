// Starting real programs: argument vectors, environment changes, descriptors at chosen numbers,
// process groups and deadline waits.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/unique_fd.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

// Everything until the last writer is gone; "<no end>" when that does not happen within a minute
// (a writer kept alive is the fault these tests look for).
std::string read_to_end(int fd) {
  std::string text;
  for (;;) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, 60'000) <= 0) return "<no end>";
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

ProcessSpec shell_script(std::string script, std::vector<std::string> args = {}) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.argv = {"/bin/sh", "-c", std::move(script)};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return spec;
}

TEST(Process, PassesTheArgumentsVerbatimAndGivesTheExitCode) {
  Pipe out = make_pipe();
  ProcessSpec spec = shell_script("printf '%s|' \"$@\" >&4; exit 9", {"$0", "a b", "*", ";", "$HOME", ""});
  spec.descriptors = {{.fd = out.write.get(), .target = 4}};
  Process child = Process::start(spec).value();
  out.write.reset();
  EXPECT_EQ(read_to_end(out.read.get()), "a b|*|;|$HOME||");
  EXPECT_EQ(child.wait(), 9);
}

TEST(Process, SetsAndRemovesEnvironmentVariables) {
  ASSERT_EQ(::setenv("ZARVI_PROCESS_TEST_GONE", "present", 1), 0);
  ASSERT_EQ(::setenv("ZARVI_PROCESS_TEST_KEPT", "kept", 1), 0);
  Pipe out = make_pipe();
  ProcessSpec spec = shell_script(
      "printf '%s|%s|%s' \"$ZARVI_PROCESS_TEST_SET\" \"${ZARVI_PROCESS_TEST_GONE-unset}\" "
      "\"$ZARVI_PROCESS_TEST_KEPT\" >&4");
  spec.environment = {{.name = "ZARVI_PROCESS_TEST_SET", .value = "a=b c"},
                      {.name = "ZARVI_PROCESS_TEST_GONE", .value = std::nullopt}};
  spec.descriptors = {{.fd = out.write.get(), .target = 4}};
  Process child = Process::start(spec).value();
  out.write.reset();
  EXPECT_EQ(read_to_end(out.read.get()), "a=b c|unset|kept");
  EXPECT_EQ(child.wait(), 0);
  ::unsetenv("ZARVI_PROCESS_TEST_GONE");
  ::unsetenv("ZARVI_PROCESS_TEST_KEPT");
}

// The layout of the browser's debugging pipe: the child reads on 3 and answers on 4. The sources
// are placed crosswise on purpose (the child's 3 comes from our 4 and the other way round, where
// those numbers are free), so that placing one must not overwrite the other.
TEST(Process, DescriptorsReachTheChildAtTheirNumbers) {
  Pipe to_child = make_pipe();
  Pipe from_child = make_pipe();
  ProcessSpec spec = shell_script("read line <&3; echo \"got:$line\" >&4");
  spec.descriptors = {{.fd = to_child.read.get(), .target = 3}, {.fd = from_child.write.get(), .target = 4}};
  if (::fcntl(3, F_GETFD) < 0 && ::fcntl(4, F_GETFD) < 0) {
    base::UniqueFd at3(::fcntl(from_child.write.get(), F_DUPFD_CLOEXEC, 3));
    base::UniqueFd at4(::fcntl(to_child.read.get(), F_DUPFD_CLOEXEC, 4));
    ASSERT_EQ(at3.get(), 3);
    ASSERT_EQ(at4.get(), 4);
    from_child.write = std::move(at3);
    to_child.read = std::move(at4);
    spec.descriptors = {{.fd = 4, .target = 3}, {.fd = 3, .target = 4}};
  }
  Process child = Process::start(spec).value();
  to_child.read.reset();
  from_child.write.reset();
  ASSERT_EQ(::write(to_child.write.get(), "hello\n", 6), 6);
  to_child.write.reset();
  EXPECT_EQ(read_to_end(from_child.read.get()), "got:hello\n");
  EXPECT_EQ(child.wait(), 0);
}

TEST(Process, DroppingAnOwnGroupEndsTheGrandchildrenToo) {
  Pipe alive = make_pipe();
  Pipe started = make_pipe();
  // The background sleep holds the "alive" pipe: its end is the grandchild's end.
  ProcessSpec spec = shell_script("sleep 300 <&- 3>&- & echo started >&3; exec 3>&-; wait");
  spec.descriptors = {{.fd = started.write.get(), .target = 3}, {.fd = alive.write.get(), .target = 4}};
  spec.group = ProcessGroup::Own;
  std::optional<Process> child(Process::start(spec).value());
  started.write.reset();
  alive.write.reset();
  ASSERT_EQ(read_to_end(started.read.get()), "started\n");
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  child.reset();
  EXPECT_EQ(read_to_end(alive.read.get()), "");
}

TEST(Process, DeadlineWaitsGiveNothingWhileTheProgramRunsThenItsCode) {
  {
    ProcessSpec spec = shell_script("exec sleep 300");
    spec.group = ProcessGroup::Own;
    Process sleeper = Process::start(spec).value();
    EXPECT_EQ(sleeper.wait_until(Clock::now() + 20ms).value(), std::optional<int>());
  }
  struct Case {
    std::string script;
    int code;
  };
  const Case cases[] = {{"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}, {"kill -KILL $$", 128 + SIGKILL}};
  for (const Case& c : cases) {
    Process child = Process::start(shell_script(c.script)).value();
    EXPECT_EQ(child.wait_until(Clock::now() + 60s).value(), std::optional<int>(c.code)) << c.script;
    EXPECT_EQ(child.wait(), c.code) << c.script;
  }
}

TEST(Process, AMissingProgramIsAnErrorValue) {
  ProcessSpec spec;
  spec.program = "/nonexistent/zarvi-test";
  spec.argv = {"zarvi-test"};
  const Result<Process> started = Process::start(spec);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "No such file or directory");
}

}  // namespace
}  // namespace zarvi::platform
