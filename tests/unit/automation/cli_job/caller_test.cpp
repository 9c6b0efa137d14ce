#include <gtest/gtest.h>

#include "automation/cli_job/invoke_handler.h"
#include "automation/cli_job/watchdog.h"

namespace zarvi::automation::cli_job {
namespace {

TEST(CliJobCommands, OnlyTheJobWebviewMayCall) {
  const shell::WebviewId job{7};
  struct Case {
    shell::Caller caller;
    shell::WebviewId job_window;
    bool admitted;
  };
  const Case cases[] = {
      {{"main", "main", shell::WebviewId{7}}, job, true},
      // The same label on another webview (an earlier or later one) is not the job's window.
      {{"main", "main", shell::WebviewId{8}}, job, false},
      {{"other", "other", shell::WebviewId{3}}, job, false},
      // Before the setup hook has recorded the window nobody is admitted.
      {{"main", "main", shell::WebviewId{0}}, shell::WebviewId{0}, false},
  };
  for (const Case& c : cases) {
    const Result<void> checked = check_job_caller(c.caller, c.job_window);
    EXPECT_EQ(checked.has_value(), c.admitted);
    if (!checked) {
      EXPECT_EQ(checked.error(), "Job commands belong to the job window");
    }
  }
}

TEST(CliJobWatchdog, MessageNamesTheLimit) {
  EXPECT_EQ(timeout_message(90),
            "zarvi: timed out after 90s (no output produced). Set ZARVI_CLI_TIMEOUT to raise it.\n");
}

}  // namespace
}  // namespace zarvi::automation::cli_job
