// The real `zarvi` running tool jobs whose standard output is unusable (closed, or a pipe whose
// reader has gone), and every tool of the stand-in catalog in job mode. Each job here must end by
// itself, at once: exit 0 with its export or exit 1 with the reason, never the time limit's 2.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/harness/xvfb_server.h"

extern char** environ;

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;

// Far above what any job here needs; a job that waits for it fails the test with exit 2.
constexpr const char* kJobLimitSeconds = "60";

enum class StandardOutput { DevNull, Closed, PipeWithoutReader };

struct Finished {
  int exit_code = -1;  // 128 + signal when a signal ended it
  std::string err;
  fs::path folder;  // its current folder
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

fs::path runs_root() { return fs::temp_directory_path() / ("zarvi-job-streams-e2e-" + std::to_string(::getpid())); }

// Runs one job to its end with the given standard output (the harness's children always get a
// pipe with a reader, so this test starts its own). Its own time limit bounds the wait.
Finished run_job(const XvfbServer& display, const std::vector<std::string>& args, StandardOutput out) {
  static std::atomic<int> counter{0};
  const fs::path root = runs_root() / std::to_string(++counter);
  Finished run;
  run.folder = root / "cwd";
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const char* name : {"ZARVI_WEBVIEW_CONSOLE", "XDG_RUNTIME_DIR"}) env.erase(name);
  for (const auto& [name, value] : display.environment()) env[name] = value;
  fs::create_directories(run.folder);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    fs::create_directories(root / name);
    env[name] = (root / name).string();
  }
  env["ZARVI_CLI_TIMEOUT"] = kJobLimitSeconds;
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // env -C gives the job its own current folder without a shell.
  std::vector<std::string> argv_text{"/usr/bin/env", "-C", run.folder.string(), ZARVI_EXECUTABLE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string err_path = (root / "stderr").string();
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int pipe_fds[2] = {-1, -1};
  switch (out) {
    case StandardOutput::DevNull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      break;
    case StandardOutput::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case StandardOutput::PipeWithoutReader:
      if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        run.err = "pipe failed";
        return run;
      }
      ::close(pipe_fds[0]);  // the reader is gone before the job writes anything
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
      break;
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (spawned != 0) {
    run.err = "could not start zarvi";
    return run;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Whatever of the job's own group is left (web processes on their way out) goes with it.
  ::kill(-pid, SIGKILL);
  run.err = file_text(root / "stderr");
  return run;
}

class CliJobStreamsE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(runs_root());
    auto display = XvfbServer::start(runs_root() / "xvfb.log");
    if (display) display_ = std::move(*display).release();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
    std::error_code ignored;
    fs::remove_all(runs_root(), ignored);
  }
  void SetUp() override { ASSERT_NE(display_, nullptr) << "Xvfb did not start"; }

  static XvfbServer* display_;
};

XvfbServer* CliJobStreamsE2e::display_ = nullptr;

TEST_F(CliJobStreamsE2e, AnUnusableStandardOutputFailsTheJobWithTheWriteError) {
  struct Case {
    std::vector<std::string> args;
    StandardOutput out;
    std::string error;
  };
  const Case cases[] = {
      {{"echo-text", "--text=hello", "-o", "-"}, StandardOutput::Closed, "Bad file descriptor"},
      {{"job-stdout", "-o", "-"}, StandardOutput::PipeWithoutReader, "Broken pipe"},
      {{"echo-text", "--text=hello", "-o", "-"}, StandardOutput::PipeWithoutReader, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.error);
    const Finished job = run_job(*display_, c.args, c.out);
    EXPECT_EQ(job.exit_code, 1) << job.err;
    EXPECT_NE(job.err.find(c.error), std::string::npos) << job.err;
    EXPECT_EQ(job.err.find("wrote"), std::string::npos) << job.err;
  }
}

// The first bytes that say an export is of its format.
bool looks_like(const std::string& format, const std::string& bytes) {
  if (format == "png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (format == "svg") return bytes.starts_with("<svg");
  if (format == "json") return !nlohmann::json::parse(bytes, nullptr, false).is_discarded();
  return !bytes.empty();
}

TEST_F(CliJobStreamsE2e, EveryCatalogToolAnswersAJobAtOnce) {
  const nlohmann::json index =
      nlohmann::json::parse(file_text(fs::path(ZARVI_FRONTEND_DIR) / "catalog" / "tools" / "index.json"));
  const std::map<std::string, std::vector<std::string>> extra_args{{"echo-text", {"--text=catalog"}}};
  int tried = 0;
  for (const nlohmann::json& tool : index.at("tools")) {
    const std::string id = tool.at("id").get<std::string>();
    // It exists to show the time limit at work.
    if (id == "job-hang") continue;
    SCOPED_TRACE(id);
    const std::string format = tool.at("formats").at(0).get<std::string>();
    std::vector<std::string> args{id, "-o", "export"};
    if (const auto extra = extra_args.find(id); extra != extra_args.end()) {
      args.insert(args.end(), extra->second.begin(), extra->second.end());
    }
    const Finished job = run_job(*display_, args, StandardOutput::DevNull);
    ++tried;
    ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "exit " << job.exit_code << "\n" << job.err;
    const std::string exported = file_text(job.folder / "export");
    if (job.exit_code == 0) {
      EXPECT_FALSE(exported.empty());
      EXPECT_TRUE(looks_like(format, exported)) << format << ": " << exported.substr(0, 64);
    } else {
      EXPECT_FALSE(fs::exists(job.folder / "export"));
    }
  }
  EXPECT_GE(tried, 3);
}

TEST_F(CliJobStreamsE2e, TheCatalogsOwnToolsExportEveryFormatTheyList) {
  const nlohmann::json index =
      nlohmann::json::parse(file_text(fs::path(ZARVI_FRONTEND_DIR) / "catalog" / "tools" / "index.json"));
  for (const nlohmann::json& tool : index.at("tools")) {
    if (tool.at("category") == "automation") continue;  // the job fixtures of the tests
    const std::string id = tool.at("id").get<std::string>();
    for (const nlohmann::json& listed : tool.at("formats")) {
      const std::string format = listed.get<std::string>();
      SCOPED_TRACE(id + " " + format);
      const Finished job = run_job(*display_, {id, "-f", format, "-o", "export"}, StandardOutput::DevNull);
      EXPECT_EQ(job.exit_code, 0) << job.err;
      EXPECT_TRUE(looks_like(format, file_text(job.folder / "export")));
    }
  }
  // A format the tool does not list fails the job at once.
  const Finished job = run_job(*display_, {"gradient", "-f", "gif", "-o", "export"}, StandardOutput::DevNull);
  EXPECT_EQ(job.exit_code, 1) << job.err;
  EXPECT_NE(job.err.find("unsupported format \"gif\" (this tool exports svg, css)"), std::string::npos) << job.err;
}

}  // namespace
}  // namespace zarvi::e2e
