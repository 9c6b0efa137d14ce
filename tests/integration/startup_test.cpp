#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Finished {
  std::string out;
  std::string err;
  int exit_code = -1;
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the executable with `args`, its output streams going to files that are read back after it
// ends (no pipe to drain while it runs).
Finished run_zarvi(const std::vector<std::string>& args) {
  const std::string base = ::testing::TempDir() + "zarvi-startup-" + std::to_string(::getpid());
  const std::string out_path = base + ".out", err_path = base + ".err";

  std::vector<char*> argv;
  std::string program = ZARVI_EXE;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << program;
  if (rc != 0) return {};

  int status = 0;
  ::waitpid(pid, &status, 0);
  Finished finished{read_all(out_path), read_all(err_path),
                    WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return finished;
}

std::string expected_usage() { return read_all(ZARVI_SOURCE_DIR "/tests/fixtures/usage.txt"); }

TEST(Startup, HelpPrintsTheUsageTextForEverySpelling) {
  const std::string usage = expected_usage();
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
    EXPECT_EQ(run.out, usage);
    EXPECT_EQ(run.exit_code, 64);
  }
}

}  // namespace
