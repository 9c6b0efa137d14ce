// The sign-in commands through the main dispatcher and the real IPC: what the page gets for calls
// that must not touch the profile (argument errors, refused addresses), and the answers that need
// no browser. XDG_DATA_HOME points into the test's own home, which the program inherits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets one variable of this process (and so of the programs it starts) for a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(GuiCaptureSession, AnswersWithoutTouchingTheProfileWhereTheCallIsRefused) {
  TestHome home;
  const ScopedVariable data_home("XDG_DATA_HOME", home.data_home().string());
  const fs::path profile = home.data_home() / "app.zarvi.Desktop" / "capture-profile";
  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "capture-session.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());
  ASSERT_TRUE((*app)->wait_loaded("other").has_value());

  const std::string open_args = "invalid args `url` for command `capture_signin_open`: ";
  const std::string width_args = "invalid args `width` for command `capture_signin_open`: ";
  const std::string height_args = "invalid args `height` for command `capture_signin_open`: ";
  const std::string refused = "Only http(s) URLs can be opened for sign-in.";
  const std::string page = "https://a.example/";
  const SettledCall calls[] = {
      {"other", "capture_signin_open", {{"url", page}}, {{"rejected", "Application commands belong to the main window"}}},
      {"other", "capture_session_active", json::object(),
       {{"rejected", "Application commands belong to the main window"}}},
      {"main", "capture_signin_open", json::object(),
       {{"rejected", open_args + "command capture_signin_open missing required key url"}}},
      {"main", "capture_signin_open", {{"url", 7}},
       {{"rejected", open_args + "invalid type: integer `7`, expected a string"}}},
      {"main", "capture_signin_open", {{"url", page}, {"width", -1}},
       {{"rejected", width_args + "invalid value: integer `-1`, expected u32"}}},
      {"main", "capture_signin_open", {{"url", page}, {"width", 1280.5}},
       {{"rejected", width_args + "invalid type: floating point `1280.5`, expected u32"}}},
      {"main", "capture_signin_open", {{"url", page}, {"width", "1280"}},
       {{"rejected", width_args + "invalid type: string \"1280\", expected u32"}}},
      {"main", "capture_signin_open", {{"url", page}, {"width", nullptr}, {"height", 4294967296}},
       {{"rejected", height_args + "invalid value: integer `4294967296`, expected u32"}}},
      // Arguments are read before the address is judged.
      {"main", "capture_signin_open", {{"url", "HTTPS://a.example/"}, {"width", -1}},
       {{"rejected", width_args + "invalid value: integer `-1`, expected u32"}}},
      {"main", "capture_signin_open", {{"url", "HTTPS://a.example/"}}, {{"rejected", refused}}},
      {"main", "capture_signin_open", {{"url", " https://a.example/"}}, {{"rejected", refused}}},
      {"main", "capture_signin_open", {{"url", "file:///etc/passwd"}, {"width", 1024}}, {{"rejected", refused}}},
      {"main", "capture_session_active", json::object(), {{"resolved", false}}},
      {"main", "capture_clear_session", json::object(), {{"resolved", nullptr}}},
  };
  expect_settled(**app, calls, [&] { EXPECT_FALSE(fs::exists(profile)) << "the profile folder was created"; });

  // A sign-in marker left by an earlier run counts in this one.
  write_file(profile / ".zarvi-signed-in", "1");
  const auto active = (*app)->eval("return window.__ZARVI__.invoke('capture_session_active', {});");
  ASSERT_TRUE(active.has_value()) << active.error();
  EXPECT_EQ(*active, true);
}

}  // namespace
}  // namespace zarvi::e2e
