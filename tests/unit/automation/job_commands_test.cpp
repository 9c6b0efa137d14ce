#include <gtest/gtest.h>

#include "automation/job_commands.h"

namespace zarvi::automation {
namespace {

TEST(JobCommands, RoutesExactlyTheJobCommands) {
  for (const char* name : {"cli_log", "cli_done", "cli_fail", "cli_write"}) EXPECT_TRUE(is_job_command(name));
  for (const char* name : {"reword_generate", "desktop_poll_events", "CLI_LOG", "cli_log ", "cli_", "remote_fetch"}) {
    EXPECT_FALSE(is_job_command(name)) << name;
  }
  // The task rows: the job applications route no other web command (no site fetch, no sign-in).
  for (const char* name : {"remote_fetch", "capture_page", "capture_page_pdf"}) EXPECT_TRUE(is_job_task_command(name));
  for (const char* name : {"cli_log", "site_fetch", "oauth_wait", "Remote_fetch", "remote_fetch ", "capture_signin_open",
                           "capture_clear_session", "capture_session_active", "capture_page "}) {
    EXPECT_FALSE(is_job_task_command(name)) << name;
  }
}

}  // namespace
}  // namespace zarvi::automation
