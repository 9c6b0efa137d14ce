// remote_fetch answers the same bytes whichever window calls it: the main window of the graphical
// run (through the real main dispatcher), a command-line tool job and a job of the render server
// (each through its job dispatcher, driven here by the stand-in "job-fetch" tool and, for the
// render server, by the independent Python client of its protocol). Runs inside the test network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "e2e/cli_job_run.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/child_process.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the page makes of an answer, written the same way on every path.
constexpr const char* kSettle = ".then(v => 'ok ' + JSON.stringify(v), e => 'error ' + e)";

class RemoteFetchPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(gui_display(), nullptr) << "Xvfb did not start";
    home_ = new TestHome();
    auto app = SelftestApp::start(gui_display(), {.args = {},
                                                  .forward_console = false,
                                                  .with_display = true,
                                                  .stderr_file = home_->root() / "main.stderr"});
    ASSERT_TRUE(app.has_value()) << app.error();
    ASSERT_TRUE((*app)->wait_loaded("main").has_value());
    main_ = app->release();
    start_render_server();
  }

  static void TearDownTestSuite() {
    delete render_server_;
    delete main_;
    delete home_;
    render_server_ = nullptr;
    main_ = nullptr;
    home_ = nullptr;
  }

  static void start_render_server() {
    testing::ChildSpec spec{.argv = {ZARVI_EXECUTABLE, "--render-server"},
                            .set_env = home_->environment(),
                            .in = testing::Stdio::null(),
                            .out = testing::Stdio::null(),
                            .err = testing::Stdio::file(home_->root() / "render.stderr")};
    spec.set_env.emplace_back("ZARVI_RENDER_IDLE", "0");
    auto server = testing::ChildProcess::spawn(spec);
    ASSERT_TRUE(server.has_value()) << server.error();
    render_server_ = new testing::ChildProcess(std::move(*server));
    for (auto give_up = std::chrono::steady_clock::now() + kPatience;
         !fs::exists(endpoint_file()) && std::chrono::steady_clock::now() < give_up;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(endpoint_file())) << file_text(home_->root() / "render.stderr");
  }

  static fs::path endpoint_file() { return home_->data_home() / "app.zarvi.Desktop" / "render.json"; }

  // `args` is the whole argument object of the call, as JSON text.
  static std::string from_main_window(const std::string& args) {
    const auto settled = main_->eval("return window.__ZARVI__.invoke('remote_fetch', " + args + ")" + kSettle + ";");
    if (!settled) return "eval failed: " + settled.error();
    return settled->is_string() ? settled->get<std::string>() : settled->dump();
  }

  static std::string from_tool_job(const std::string& request) {
    const JobRun job = run_job(*gui_display(), {.args = {"job-fetch", "--request=" + request, "-o", "-"}});
    EXPECT_EQ(job.exit_code, 0) << job.err;
    return job.out;
  }

  static std::string from_render_job(const std::string& request) {
    const fs::path saved = home_->root() / "render-answer.txt";
    fs::remove(saved);
    const auto client = testing::ChildProcess::run(
        {.argv = {"python3", ZARVI_SOURCE_DIR "/tests/peers/render_client.py", "--endpoint", endpoint_file().string(),
                  "render", "--tool-id", "job-fetch", "--param", "request=" + request, "--save", saved.string()},
         .in = testing::Stdio::null(),
         .err = testing::Stdio::pipe()},
        std::chrono::seconds(120));
    if (!client) return "client failed: " + client.error();
    EXPECT_EQ(client->exit_code, 0) << client->err;
    return file_text(saved);
  }

  inline static TestHome* home_ = nullptr;
  inline static SelftestApp* main_ = nullptr;
  inline static testing::ChildProcess* render_server_ = nullptr;
};

TEST_F(RemoteFetchPaths, EveryCallerGetsTheSameAnswer) {
  struct Case {
    const char* what;
    json request;
    std::string answer;
  };
  const Case cases[] = {
      {"success",
       {{"method", "GET"}, {"url", "https://public.test/status?code=200&body=hi"}},
       R"(ok {"status":200,"statusText":"OK","url":"https://public.test/status?code=200&body=hi",)"
       R"("headers":[["content-length","2"],["connection","close"]],"body":[104,105]})"},
      {"argument error",
       {{"method", "GET"}},
       "error invalid args `request` for command `remote_fetch`: missing field `url`"},
      {"refusal",
       {{"method", "GET"}, {"url", "https://10.0.0.5/"}},
       "error The remote address does not resolve to public network space."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string request = c.request.dump();
    const std::string main = from_main_window(json{{"request", c.request}}.dump());
    EXPECT_EQ(main, c.answer);
    EXPECT_EQ(from_tool_job(request), main);
    EXPECT_EQ(from_render_job(request), main);
  }
}

}  // namespace
}  // namespace zarvi::e2e
