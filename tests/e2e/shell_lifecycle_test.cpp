// How an application starts and ends: the setup hook, the run events, exit codes, the last
// window closed by the user, and 404 without any page. Each test runs a program of its own on the
// shared X server, and checks that no process of it is left behind.
#include <gtest/gtest.h>

#include "e2e/shell_e2e_environment.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

class LifecycleTest : public ::testing::Test {
 protected:
  std::unique_ptr<SelftestApp> start(std::vector<std::string> args, const std::string& log_name) {
    auto app = SelftestApp::start(shared_display(), {.args = std::move(args), .forward_console = false,
                                                     .with_display = true, .stderr_file = artifacts_dir() / log_name});
    if (!app) {
      ADD_FAILURE() << app.error();
      return nullptr;
    }
    return std::move(*app);
  }

  // The program ended with `code`, and its web processes ended with it.
  static void expect_ended(SelftestApp& app, int code) {
    EXPECT_EQ(app.process().wait_exit(kPatience), code) << app.stderr_text();
    EXPECT_TRUE(app.process().wait_group_gone(kPatience)) << "processes of the program are left";
  }
};

TEST_F(LifecycleTest, AFailingSetupHookStopsTheStart) {
  auto app = start({"--fail-setup"}, "fail-setup.stderr");
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->wait_event("plugin-initialized").has_value());
  expect_ended(*app, 101);
  EXPECT_EQ(app->stderr_text(),
            "Failed to setup app: error encountered during setup hook: the self-test was asked to fail\n");
}

TEST_F(LifecycleTest, ExitEndsWithItsCodeAfterTheRunEvents) {
  auto app = start({}, "exit.stderr");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->wait_event("ready").has_value());
  ASSERT_TRUE(app->process().write_line(R"({"op":"exit","code":7})").has_value());
  const auto plugin_exit = app->wait_event("plugin-exit");
  ASSERT_TRUE(plugin_exit.has_value()) << plugin_exit.error();
  EXPECT_EQ((*plugin_exit)["code"], 7);
  const auto exit = app->wait_event("exit");
  ASSERT_TRUE(exit.has_value()) << exit.error();
  EXPECT_EQ((*exit)["code"], 7);
  expect_ended(*app, 7);
}

TEST_F(LifecycleTest, ClosingTheLastWindowEndsTheApplication) {
  auto app = start({}, "close.stderr");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->wait_loaded("main").has_value());
  ASSERT_TRUE(app->request({{"op", "close"}, {"label", "main"}}).has_value());
  expect_ended(*app, 0);
}

TEST_F(LifecycleTest, DestroyingTheLastWindowKeepsTheApplication) {
  auto app = start({}, "destroy.stderr");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->wait_loaded("main").has_value());
  ASSERT_TRUE(app->request({{"op", "destroy"}, {"label", "main"}}).has_value());
  const auto windows = app->request({{"op", "windows"}});
  ASSERT_TRUE(windows.has_value()) << windows.error();
  EXPECT_EQ(*windows, json::array());
  ASSERT_TRUE(app->process().write_line(R"({"op":"exit","code":3})").has_value());
  expect_ended(*app, 3);
}

TEST_F(LifecycleTest, WithoutAnyPageEveryPathIsNotFound) {
  auto app = start({"--no-assets"}, "no-assets.stderr");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->wait_loaded("main").has_value());
  const auto page = app->eval(R"JS(
    const r = await fetch('/index.html');
    return {status: r.status, type: r.headers.get('content-type'), body: await r.text()};
  )JS");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(*page, json::parse(R"({"status":404,"type":"text/plain; charset=utf-8","body":"Not Found"})"));
  app->process().close_stdin();  // the end of its input ends the program
  expect_ended(*app, 0);
}

}  // namespace
}  // namespace zarvi::e2e
