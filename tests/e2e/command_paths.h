// The three callers of a command that the job dispatchers route too: the main window of the
// graphical run (the real main dispatcher behind the dispatch program), a command-line tool job
// of the real `zarvi`, and a job of its render server driven by the independent Python client of
// the render protocol. The main window's program and the render server run for the whole test
// binary, each in a home of its own (HOME, the XDG folders and TMPDIR); every tool job gets a
// fresh one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "e2e/cli_job_run.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/child_process.h"

namespace zarvi::e2e {

// What the page makes of an answer, written the same way on every path: "ok " and the value as
// JSON, or "error " and the message.
inline constexpr std::string_view kSettle = ".then(v => 'ok ' + JSON.stringify(v), e => 'error ' + e)";

using Params = std::vector<std::pair<std::string, std::string>>;

class CommandPaths {
 public:
  // Starts the main window's program and the render server on `display`.
  [[nodiscard]] static Result<std::unique_ptr<CommandPaths>> start(const XvfbServer& display);

  // `args` is the whole argument object of the call, as JSON text; the settled text comes back.
  [[nodiscard]] std::string from_main_window(std::string_view command, std::string_view args);
  // Runs the tool `tool_id` with `params` as "--name=value" options, its export on standard output.
  [[nodiscard]] JobRun from_tool_job(std::string_view tool_id, const Params& params);
  // The export of one render job of `tool_id` with `params`.
  [[nodiscard]] std::string from_render_job(std::string_view tool_id, const Params& params);

  [[nodiscard]] const TestHome& main_home() const noexcept { return main_home_; }
  [[nodiscard]] const TestHome& render_home() const noexcept { return render_home_; }
  // The folder that holds every tool job's TMPDIR.
  [[nodiscard]] const std::filesystem::path& job_temp_root() const noexcept { return job_temp_.path(); }

  // The application-data folder of a home ($XDG_DATA_HOME/<identifier>).
  [[nodiscard]] static std::filesystem::path app_data_dir(const std::filesystem::path& data_home);

 private:
  explicit CommandPaths(const XvfbServer& display) : display_(display) {}
  [[nodiscard]] Result<void> start_main_window();
  [[nodiscard]] Result<void> start_render_server();
  [[nodiscard]] std::filesystem::path endpoint_file() const;

  const XvfbServer& display_;
  TestHome main_home_;
  TestHome render_home_;
  testing::ScratchFolder job_temp_{"job-temp"};
  int jobs_run_ = 0;
  std::unique_ptr<SelftestApp> main_;
  std::unique_ptr<testing::ChildProcess> render_server_;
};

// A test suite whose tests share one `CommandPaths` on the e2e display, started before its first
// test and ended after its last.
class CommandPathsSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(gui_display(), nullptr) << "Xvfb did not start";
    auto started = CommandPaths::start(*gui_display());
    ASSERT_TRUE(started.has_value()) << started.error();
    paths_ = started->release();
  }

  static void TearDownTestSuite() {
    delete paths_;
    paths_ = nullptr;
  }

  [[nodiscard]] static CommandPaths& paths() { return *paths_; }

 private:
  inline static CommandPaths* paths_ = nullptr;
};

}  // namespace zarvi::e2e
