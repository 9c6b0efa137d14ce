/*
 * Starts the program as a child process, follows it to its end and gathers exit code, output and
 * error text into one record. Standard error goes to a file, which can be searched for a cue while
 * the job runs; piped standard output is drained line by line before the wait for exit.
 */
#include "e2e/cli_job_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::e2e {

namespace fs = std::filesystem;

namespace {

// Only a broken job runs this long; the hanging tool's own limit is far below it.
constexpr std::chrono::seconds kJobPatience{90};

fs::path fresh_folder() {
  static std::atomic<int> counter{0};
  const fs::path folder = job_runs_root() / std::to_string(++counter);
  fs::remove_all(folder);
  // The job's current folder sits one level down, so the stderr file and the HOME and XDG folders
  // beside it don't count when a test checks that folder for being empty.
  fs::create_directories(folder / "cwd");
  return folder;
}

}  // namespace

const fs::path& job_runs_root() {
  static const testing::ScratchFolder runs("cli-job-e2e");
  return runs.path();
}

// A file that cannot be opened reads as an empty string, so callers needing the difference must
// check that it exists.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

JobRun run_job(const XvfbServer& display, const JobSpec& spec) {
  const fs::path root = fresh_folder();
  JobRun run;
  run.folder = root / "cwd";
  run.data_home = root / "XDG_DATA_HOME";
  testing::ChildSpec child{.argv = {ZARVI_EXECUTABLE},
                           .set_env = display.environment(),
                           .unset_env = {"ZARVI_WEBVIEW_CONSOLE", "ZARVI_CLI_TIMEOUT", "XDG_RUNTIME_DIR"},
                           .working_folder = run.folder,
                           .out = spec.out,
                           .err = testing::Stdio::file(root / "stderr")};
  child.argv.insert(child.argv.end(), spec.args.begin(), spec.args.end());
  if (spec.bare_environment) {
    const char* path = std::getenv("PATH");
    child.base_env = testing::BaseEnvironment::Empty;
    child.set_env = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}, {"DISPLAY", display.display()}};
  } else {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      fs::create_directories(root / name);
      child.set_env.emplace_back(name, (root / name).string());
    }
  }
  child.set_env.insert(child.set_env.end(), spec.env.begin(), spec.env.end());

  auto process = testing::ChildProcess::spawn(child);
  if (!process) {
    run.err = process.error();
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + kJobPatience;
  if (spec.on_cue) {
    const auto cued = [&] { return file_text(root / "stderr").find(spec.cue) != std::string::npos; };
    // An early exit also ends this wait, so the cue is looked for once more before the callback
    // runs.
    if (testing::wait_until([&] { return cued() || process->wait_exit(std::chrono::milliseconds(0)).has_value(); },
                            kJobPatience, "the job's cue \"" + spec.cue + "\"", std::chrono::milliseconds(50)) &&
        cued()) {
      spec.on_cue(process->pid());
    }
  }
  const bool piped = spec.out.kind() == testing::Stdio::Kind::Pipe;
  // Draining comes first because a child blocked on a full pipe would never exit; one-second reads
  // let the deadline be checked again.
  while (piped && !process->stdout_closed() && std::chrono::steady_clock::now() < deadline) {
    if (auto line = process->read_line(std::chrono::seconds(1))) run.out += *line + "\n";
  }
  // Text after the last newline is added as it is: an export of "hi" gives "hi", not "hi\n".
  run.out += process->take_unterminated_stdout();
  // Clamped to zero, since the draining may have used up the deadline.
  run.exit_code = process->wait_exit(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0))));
  run.group_gone = spec.check_group_gone && run.exit_code && process->wait_group_gone(std::chrono::seconds(30));
  // group_gone is also false when the check was not asked for, so such a run is terminated here
  // even after exit code 0.
  if (!run.exit_code || !run.group_gone) process->terminate();
  run.err = file_text(root / "stderr");
  return run;
}

}  // namespace zarvi::e2e
