/*
 * Runs the built executable as a child process and compares its standard output, standard error
 * and exit code with exact expectations. The tests share one runner, and the usage text comes from
 * a fixture in the source tree, so a change to that text must be made in both places.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace {

using zarvi::testing::ChildProcess;
using zarvi::testing::Finished;
using zarvi::testing::Stdio;

// Runs the executable with `args` to its end, with its output streams collected.
Finished run_zarvi(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ZARVI_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  auto finished = ChildProcess::run({.argv = std::move(argv), .in = Stdio::null(), .err = Stdio::pipe()},
                                    std::chrono::seconds(60));
  // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
  // value. After a failed run the caller gets a default Finished and goes on to its own checks.
  EXPECT_TRUE(finished.has_value()) << "cannot run " << ZARVI_EXE << ": " << finished.error();
  return finished.value_or(Finished{});
}

std::string expected_usage() { return zarvi::testing::ScratchFolder::read(ZARVI_SOURCE_DIR "/tests/fixtures/usage.txt"); }

TEST(Startup, HelpPrintsTheUsageTextForEverySpelling) {
  const std::string usage = expected_usage();
  // Without this, an empty fixture would match a program that prints nothing.
  ASSERT_FALSE(usage.empty());
  for (const char* spelling : {"--help", "-h", "help"}) {
    SCOPED_TRACE(spelling);
    const Finished run = run_zarvi({spelling});
    EXPECT_EQ(run.out, usage);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST(Startup, VersionPrintsTheFixedVersionText) {
  for (const char* spelling : {"-V", "--version"}) {
    SCOPED_TRACE(spelling);
    const Finished run = run_zarvi({spelling});
    EXPECT_EQ(run.out, "Zarvi 1.1.0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST(Startup, UsageErrorsGoToStderrThenTheUsageTextAndExit64) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"run"}, "zarvi: `run` needs a tool id, e.g. `run qr-code --url=\u2026`\n\n"},
      {{"--export-root"}, "zarvi: `--export-root` needs a directory\n\n"},
  };
  const std::string usage = expected_usage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Finished run = run_zarvi(c.args);
    EXPECT_EQ(run.err, c.err);
    // Only the message goes to standard error; the usage text is expected on standard output even
    // for an error.
    EXPECT_EQ(run.out, usage);
    EXPECT_EQ(run.exit_code, 64);
  }
}

}  // namespace
