// Runs the real `zarvi` for one tool job on the tests' own X server, in a fresh folder that is its
// current folder, HOME and XDG folders, and gives back what it did.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness/xvfb_server.h"
#include "support/child_process.h"

namespace zarvi::e2e {

struct JobRun {
  std::optional<int> exit_code;     // absent when it did not end in time (it was then killed)
  std::string out;                  // standard output, complete lines only
  std::string err;
  bool group_gone = false;          // checked only when asked: no process of the job outlived it
  std::filesystem::path folder;     // its current folder
  std::filesystem::path data_home;  // its XDG_DATA_HOME
};

struct JobSpec {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env{};
  bool check_group_gone = false;
  // Started with an emptied environment, as `env -i PATH=… DISPLAY=…` does: no HOME, no XDG
  // folders, nothing else (`env` is still added).
  bool bare_environment = false;
  // Anything but a pipe leaves JobRun::out empty.
  testing::Stdio out = testing::Stdio::pipe();
  // Once the job has written `cue` to standard error, `on_cue` is called with its process id
  // (a test that acts on the running job); a cue that never comes ends the run as a hanging job.
  std::string cue{};
  std::function<void(pid_t job)> on_cue{};
};

[[nodiscard]] JobRun run_job(const XvfbServer& display, const JobSpec& spec);

// The folder below which every run gets its own; removed when the test program ends.
[[nodiscard]] const std::filesystem::path& job_runs_root();

[[nodiscard]] std::string file_text(const std::filesystem::path& path);

}  // namespace zarvi::e2e
