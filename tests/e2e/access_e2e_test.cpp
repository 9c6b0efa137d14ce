// The access check end to end: the self-test program runs with the program's own access table,
// file-system scope and plugins (--context-access) in a temporary home, under its own X server,
// and the stand-in web application's access self-test page calls framework commands.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/harness/selftest_app.h"
#include "e2e/harness/selftest_app_test.h"
#include "e2e/harness/xvfb_server.h"
#include "support/scratch_folder.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lies in the build tree, apart from the temporary home, and holds the logs of the X server and
// the program.
fs::path artifacts() { return fs::path(ZARVI_BINARY_DIR) / "tests" / "e2e" / "artifacts" / "access"; }

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, so the comparison fails instead of throwing.
std::string read_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The tests compare the whole error text, so this wording has to match the program's to the
// letter.
std::string refused(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

// One X server, one program and one temporary home for every test of this binary.
class AccessE2eEnvironment : public ::testing::Environment {
 public:
  // The order matters: the environment variables have to be set before the program starts and
  // inherits them, and the display has to exist before it is passed to the program. If the display
  // or the program fails to start, the assertion returns early and `app_` stays null, which the
  // fixture checks.
  void SetUp() override {
    fs::create_directories(artifacts());
    home_folder_ = std::make_unique<zarvi::testing::ScratchFolder>("access-e2e");
    const fs::path& home = home_folder_->path();
    // The program inherits these: its application data and Downloads land in the temporary home.
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // These folders are made in advance for the files the page writes. The "Zarvi" folder in
    // Downloads is left out on purpose, because the first test expects the page to create it.
    fs::create_directories(home / "data" / "app.zarvi.Desktop" / "saved-state");
    fs::create_directories(home / "data" / "app.zarvi.Desktop" / "pack-store");
    fs::create_directories(home / "Downloads");

    auto display = XvfbServer::start(artifacts() / "xvfb.log");
    ASSERT_TRUE(display.has_value()) << display.error();
    display_ = std::move(*display);
    auto app = SelftestApp::start(display_.get(), {.args = {"--context-access"}, .forward_console = true,
                                                   .with_display = true, .stderr_file = artifacts() / "app.stderr"});
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = std::move(*app);
    const auto first = app_->wait_loaded("main");
    ASSERT_TRUE(first.has_value()) << first.error();
  }

  // Takes things down in reverse: the program uses the display and the home, so it has to go
  // first.
  void TearDown() override {
    app_.reset();
    display_.reset();
    home_folder_.reset();
  }

  std::unique_ptr<zarvi::testing::ScratchFolder> home_folder_;
  std::unique_ptr<XvfbServer> display_;
  std::unique_ptr<SelftestApp> app_;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so this pointer is only for looking things up.
AccessE2eEnvironment* const environment =
    static_cast<AccessE2eEnvironment*>(::testing::AddGlobalTestEnvironment(new AccessE2eEnvironment));

class AccessE2eTest : public SelftestAppTest {
 protected:
  void SetUp() override {
    app_ = environment->app_.get();
    // Skips instead of failing, since the environment's own assertion has already reported why the
    // start failed.
    if (app_ == nullptr) GTEST_SKIP() << "the self-test program did not start";
    remember_windows();
  }

  // A failed script is recorded without ending the test, and the caller gets a JSON null. A caller
  // that goes on to read fields has to check the type first, as the first test does with
  // is_object.
  json eval(std::string_view body, std::string_view label = "main") {
    Result<json> value = app_->eval(body, label);
    if (!value) {
      ADD_FAILURE() << "script failed: " << value.error();
      return nullptr;
    }
    return *value;
  }

  // Shows the access self-test page in the window `label` and waits until it has loaded.
  void show_access_page(std::string_view label) {
    // Setting location.href only begins the navigation, hence the wait below. It checks both
    // window and address, so that a load in another window or of another page is not taken for
    // this one.
    eval("location.href = '/selftest/access.html'; return null;", label);
    const auto loaded = app_->wait_event("loaded", [label](const json& event) {
      return event["caller"]["window"] == label &&
             event["page"].value("href", "").find("/selftest/access.html") != std::string::npos;
    });
    // A failed assertion leaves only this helper, so callers need ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
  }
};

TEST_F(AccessE2eTest, MainWindowKeepsStateInScopeAndIsRefusedOutsideIt) {
  ASSERT_NO_FATAL_FAILURE(show_access_page("main"));
  // One script call runs all the page's attempts and returns them as one object, with an entry per
  // attempt: "ok" with a "value", or "ok" false with an "error".
  const json report = eval("return await window.accessSelftest.run();");
  ASSERT_TRUE(report.is_object()) << report.dump();
  const fs::path app_data = environment->home_folder_->path() / "data" / "app.zarvi.Desktop";
  const fs::path download = environment->home_folder_->path() / "Downloads";
  EXPECT_EQ(report["appData"], app_data.native());
  EXPECT_EQ(report["download"], download.native());

  // Saved state and packs are written, on disk, and read back.
  EXPECT_EQ(report["writeText"], (json{{"ok", true}, {"value", nullptr}})) << report.dump(2);
  // Read from disk as well, because an "ok" from the command alone would not show that the file
  // was written where it belongs.
  EXPECT_EQ(read_disk(app_data / "saved-state" / "selftest.json"), "{\"saved\":true}");
  EXPECT_EQ(report["readText"], (json{{"ok", true}, {"value", "{\"saved\":true}"}}));
  // The length is given because the literal begins with a zero byte; without it the string would
  // be empty.
  EXPECT_EQ(read_disk(app_data / "pack-store" / "pack.bin"), std::string("\x00\x01\x02\xfe\xff", 5));
  EXPECT_EQ(report["readRaw"], (json{{"ok", true}, {"value", {0, 1, 2, 254, 255}}}));
  // The call is granted and answers false: a missing folder is a result, not a refusal.
  EXPECT_EQ(report["exportsExists"], (json{{"ok", true}, {"value", false}}));
  EXPECT_EQ(report["exportsMkdir"]["ok"], true);
  EXPECT_TRUE(fs::is_directory(download / "Zarvi"));
  EXPECT_EQ(report["readDir"]["value"][0]["name"], "selftest.json");

  // Outside the scope, and commands the table does not grant.
  const std::string state = report["statePath"];
  struct Refusal {
    const char* key;
    std::string error;
  };
  // Covers different grounds for refusal: a path outside the scope, a path that climbs with "../",
  // a command that is not granted and an update that cannot be verified. "wrongCase" shows that
  // command names are matched with their exact case.
  const Refusal refusals[] = {
      {"outsideScope", "forbidden path: " + (app_data / "outside.txt").native()},
      {"downloadsOutside", "forbidden path: " + (download / "stray.bin").native()},
      {"traversal",
       "invalid args `path` for command `write_text_file`: cannot traverse directory, rewrite the path without the "
       "use of `../`"},
      {"stat", refused("plugin:fs|stat")},
      {"rename", refused("plugin:fs|rename")},
      {"copyFile", refused("plugin:fs|copy_file")},
      {"dialogOpen", refused("plugin:dialog|open")},
      {"processExit", refused("plugin:process|exit")},
      {"windowSetTitle", refused("plugin:window|set_title")},
      {"appDefaultIcon", refused("plugin:app|default_window_icon")},
      {"deepLink", refused("plugin:deep-link|get_current")},
      {"wrongCase", refused("plugin:fs|Read_File")},
      {"updaterInstall",
       "Updates are not available in this build: no update-signing key is configured, so downloaded updates "
       "cannot be verified and are never installed."},
  };
  for (const Refusal& r : refusals) {
    // Compares the whole entry, so an extra field fails too; the key in the message tells which
    // attempt it was.
    EXPECT_EQ(report[r.key], (json{{"ok", false}, {"error", r.error}})) << r.key;
  }
  // The error text alone would not prove that nothing was written before the refusal.
  EXPECT_FALSE(fs::exists(app_data / "outside.txt"));
  EXPECT_FALSE(fs::exists(download / "stray.bin"));

  // Granted framework commands of the other modules and plugins answer.
  EXPECT_EQ(report["windowTitle"], (json{{"ok", true}, {"value", "Zarvi"}}));
  EXPECT_EQ(report["zoom"]["ok"], true);
  EXPECT_EQ(report["appName"], (json{{"ok", true}, {"value", "Zarvi"}}));
  // Written out here, so it has to change together with the program's version.
  EXPECT_EQ(report["appVersion"], (json{{"ok", true}, {"value", "1.1.0"}}));
  EXPECT_EQ(report["updaterCheck"], (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(report["event"], (json{{"ok", true}, {"value", {{"n", 1}}}}));
  // No session bus here: an error text, and the program lives on.
  EXPECT_EQ(report["notify"]["ok"], false);
  // Only the beginning is fixed; the rest of the message may vary with the machine.
  EXPECT_TRUE(report["notify"]["error"].get<std::string>().starts_with("Notifications are not available: "))
      << report["notify"];
}

TEST_F(AccessE2eTest, AnyOtherWindowIsRefusedEveryFrameworkCommand) {
  // Opens the access page directly, so no navigation is needed, and keeps the window hidden and
  // without focus.
  const auto opened = app_->request({{"op", "open"},
                                     {"window", {{"label", "presentation-controls"}, {"url", "selftest/access.html"},
                                                 {"visible", false}, {"focus", false}}}});
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const auto loaded = app_->wait_loaded("presentation-controls");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const json probe = eval("return await window.accessSelftest.probe();", "presentation-controls");
  // The main window gets its title from the same page in the first test, so the refusal here comes
  // from the window and not from the command.
  EXPECT_EQ(probe, (json{{"fsExists", {{"ok", false}, {"error", refused("plugin:fs|exists")}}},
                         {"windowTitle", {{"ok", false}, {"error", refused("plugin:window|title")}}}}));
  // The program is shared by the tests of this binary, so the extra window must not be left
  // behind.
  ASSERT_TRUE(app_->request({{"op", "destroy"}, {"label", "presentation-controls"}}).has_value());
}

}  // namespace
}  // namespace zarvi::e2e
