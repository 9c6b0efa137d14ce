// The launcher itself: what the child gets (argv, environment, folder, descriptors) and what the
// test gets back (output, exit codes, nothing left running).
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>

#include "support/scratch_folder.h"

namespace zarvi::testing {
namespace {

using namespace std::chrono_literals;

// Reached only when something hangs, since the waits return as soon as their event comes.
constexpr auto kPatience = 60s;

// After the script, sh takes "zero" as $0 and "one two" as $1. An argv given in spec is replaced.
// A failed run is recorded and gives an empty Finished, whose exit code is -1.
Finished run_sh(std::string script, ChildSpec spec = {}) {
  spec.argv = {"/bin/sh", "-c", std::move(script), "zero", "one two"};
  auto finished = ChildProcess::run(spec, kPatience);
  EXPECT_TRUE(finished.has_value()) << finished.error();
  return finished.value_or(Finished{});
}

TEST(ChildProcess, GivesTheProgramItsArgumentsEnvironmentAndFolder) {
  const ScratchFolder folder;
  ::setenv("ZARVI_SUPPORT_GONE", "present", 1);
  // ${NAME-unset} prints "unset" only for an absent variable; an empty one would print nothing, so
  // removing is told apart from emptying.
  const Finished done = run_sh(R"(printf '%s|%s|%s|%s|' "$0" "$1" "$ZARVI_SUPPORT_SET" "${ZARVI_SUPPORT_GONE-unset}"; pwd)",
                               {.set_env = {{"ZARVI_SUPPORT_SET", "a b"}},
                                .unset_env = {"ZARVI_SUPPORT_GONE"},
                                .working_folder = folder.path(),
                                .err = Stdio::pipe()});
  ::unsetenv("ZARVI_SUPPORT_GONE");
  EXPECT_EQ(done.out, "zero|one two|a b|unset|" + folder.path().string() + "\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.exit_code, 0);
}

TEST(ChildProcess, AnEmptyBaseEnvironmentHoldsOnlyWhatIsSet) {
  const Finished done = run_sh("env", {.set_env = {{"ONLY", "this"}}, .base_env = BaseEnvironment::Empty});
  // The launcher passes ONLY alone; the shell adds PWD itself.
  EXPECT_EQ(done.out, "ONLY=this\nPWD=" + std::filesystem::current_path().string() + "\n");
}

TEST(ChildProcess, ConnectsEachStandardDescriptorAsAsked) {
  const ScratchFolder folder;
  const auto input = folder.write("in.txt", "from a file\n");
  // /proc/$$/fd/1 exists only while the shell's descriptor 1 is open. The status of cat is saved
  // first, because the check after it overwrites $?.
  const Finished done = run_sh(R"(cat; c=$?; if [ -e /proc/$$/fd/1 ]; then echo open >&2; else echo closed >&2; fi; exit $c)",
                               {.in = Stdio::file(input), .out = Stdio::closed(), .err = Stdio::pipe()});
  EXPECT_EQ(done.out, "");
  // Only the ending is compared, since cat's own complaint comes before it on standard error.
  EXPECT_TRUE(done.err.ends_with("closed\n")) << done.err;
  EXPECT_NE(done.exit_code, 0) << "cat could not write to a closed standard output";

  const auto output = folder.path() / "out.txt";
  EXPECT_EQ(run_sh("cat", {.in = Stdio::file(input), .out = Stdio::file(output)}).exit_code, 0);
  EXPECT_EQ(ScratchFolder::read(output), "from a file\n");
}

TEST(ChildProcess, ReportsExitCodesAndSignals) {
  EXPECT_EQ(run_sh("exit 7").exit_code, 7);
  EXPECT_EQ(run_sh("kill -TERM $$").exit_code, 128 + SIGTERM);
  auto forked = ChildProcess::fork_running([] { return 9; });
  ASSERT_TRUE(forked.has_value()) << forked.error();
  EXPECT_EQ(forked->wait_exit(kPatience), 9);
  // A program that cannot be started is not an error of run: exec fails in the child after spawn
  // has succeeded, and shows as 127.
  const auto missing = ChildProcess::run({.argv = {"/nonexistent/program"}}, kPatience);
  ASSERT_TRUE(missing.has_value()) << missing.error();
  EXPECT_EQ(missing->exit_code, 127);
}

TEST(ChildProcess, DroppingItEndsEveryProcessOfItsGroup) {
  pid_t grandchild = -1;
  {
    // $! gives the test the pid of sleep, and wait keeps the shell alive, so both are running when
    // the object is dropped.
    auto child = ChildProcess::spawn({.argv = {"/bin/sh", "-c", "sleep 1000 & echo $!; wait"}});
    ASSERT_TRUE(child.has_value()) << child.error();
    const std::optional<std::string> line = child->read_line(kPatience);
    ASSERT_TRUE(line.has_value());
    grandchild = std::stoi(*line);
    EXPECT_FALSE(child->wait_exit(0ms).has_value());
  }
  // A zombie would still be found by signal 0, so ESRCH shows that the grandchild has ended and
  // been reaped.
  EXPECT_NE(::kill(grandchild, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

TEST(ScratchFolder, IsFreshForEachOneAndGoesWithIt) {
  std::filesystem::path kept;
  {
    const ScratchFolder first("support");
    const ScratchFolder second("support");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(first.path().filename().string().starts_with("zarvi-support-"));
    EXPECT_EQ(ScratchFolder::read(first.write("a/b.txt", "text")), "text");
    kept = first.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace zarvi::testing
