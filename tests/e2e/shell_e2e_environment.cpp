/*
 * Starts one X server and one self-test program for the whole test binary and hands them out
 * through free functions. SetUp brings up the display, then the program on it, then waits for the
 * main window's first load. The accessors read what it stored, so they are useful only once it has
 * run.
 */
#include "e2e/shell_e2e_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace zarvi::e2e {

namespace {

class ShellE2eEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::filesystem::create_directories(artifacts_dir());
    auto display = XvfbServer::start(artifacts_dir() / "xvfb.log");
    // A failed assertion returns from SetUp at once, which leaves the later members null.
    ASSERT_TRUE(display.has_value()) << display.error();
    display_ = std::move(*display);
    auto app = SelftestApp::start(display_.get(), {.args = {}, .forward_console = true, .with_display = true,
                                                   .stderr_file = artifacts_dir() / "selftest-app.stderr"});
    ASSERT_TRUE(app.has_value()) << app.error();
    const auto loaded = (*app)->wait_loaded("main");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ((*loaded)["caller"]["window"], "main") << loaded->dump();
    main_webview_id_ = (*loaded)["caller"]["webviewId"];
    app_ = std::move(*app);
  }

  void TearDown() override {
    // The program goes first, because it is a client of the display.
    app_.reset();
    display_.reset();
  }

  std::unique_ptr<XvfbServer> display_;
  std::unique_ptr<SelftestApp> app_;
  std::uint64_t main_webview_id_ = 0;
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
ShellE2eEnvironment* const environment =
    static_cast<ShellE2eEnvironment*>(::testing::AddGlobalTestEnvironment(new ShellE2eEnvironment));

}  // namespace

XvfbServer* shared_display() { return environment->display_.get(); }

SelftestApp* shared_app() { return environment->app_.get(); }

std::uint64_t main_webview_id() { return environment->main_webview_id_; }

std::filesystem::path artifacts_dir() { return std::filesystem::path(ZARVI_BINARY_DIR) / "tests" / "e2e" / "artifacts"; }

std::string frontend_file(std::string_view relative_path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(std::filesystem::path(ZARVI_FRONTEND_DIR) / relative_path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace zarvi::e2e
