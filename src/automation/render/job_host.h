// What a render job needs from the application that shows its page: the off-screen tool window,
// opened and destroyed on the main thread. The webview application implements it; tests use a
// fake. The render code never touches the shell itself.
#pragma once

#include "automation/launch_mode.h"
#include "automation/render/slot.h"
#include "base/result.h"

namespace zarvi::automation::render {

struct JobStart {
  JobId id = 0;
  RunRequest request;  // to_stdout is always false for a render job
};

class JobHost {
 public:
  virtual ~JobHost() = default;

  // Hands the opening of the job's window to the main thread and returns at once. The error is the
  // shell's text when the main thread cannot take the task (its event loop is gone). A window that
  // then fails to open completes the job through window_failed; the page's job commands
  // reach hand_over_export/cli_done/cli_fail with this job's id.
  [[nodiscard]] virtual Result<void> start(const JobStart& job) = 0;

  // Hands the destruction of the job's window to the main thread; a refusal is ignored.
  virtual void close(JobId job) = 0;

  // Whether the job's window still exists.
  [[nodiscard]] virtual bool is_open(JobId job) = 0;
};

}  // namespace zarvi::automation::render
