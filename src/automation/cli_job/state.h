// The managed state of the tool-job application: the run request of this process, the webview of
// the job's tool window (the only caller the job commands answer) and the job's one way out.
#pragma once

#include <atomic>
#include <memory>

#include "automation/cli_job/exit.h"
#include "automation/launch_mode.h"
#include "shell/webview_id.h"

namespace zarvi::automation::cli_job {

// Registered once, never changed.
struct CliJob {
  RunRequest request;
};

// Set by the setup hook when the tool window exists; zero (no webview) until then.
struct JobWindow {
  std::atomic<shell::WebviewId> webview{shell::WebviewId{0}};
};

// Shared with the watchdog thread, which starts before the application.
struct JobEnd {
  std::shared_ptr<JobExit> exit;
};

}  // namespace zarvi::automation::cli_job
