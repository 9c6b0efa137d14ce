// Recent exports through the main dispatcher and the real IPC: what the page may note and reveal,
// with the 32-entry bound and other spellings of one path, and where a reveal goes: to a file
// manager that owns org.freedesktop.FileManager1 on the session bus, else `xdg-open` on the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/child_process.h"
#include "support/private_session_bus.h"
#include "support/recording_xdg_open.h"
#include "support/silent_session_bus.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Case {
  std::string command;
  json args;
  json expected;  // {"resolved": …} or {"rejected": …}
};

void run_cases(SelftestApp& app, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const auto settled = invoke_settled(app, c.command, c.args);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(*settled, c.expected);
  }
}

Case note(const std::string& path, json expected = {{"resolved", nullptr}}) {
  return {"desktop_note_export", {{"path", path}}, std::move(expected)};
}
Case reveal(const std::string& path, json expected = {{"resolved", nullptr}}) {
  return {"desktop_reveal_export", {{"path", path}}, std::move(expected)};
}

const json kNotNoted = {{"rejected", "that path was not written by this Zarvi session"}};
const json kMissing = {{"rejected", "saved export is unavailable: No such file or directory (os error 2)"}};

TEST(GuiRecentExports, NotesAndRevealsAsTheTableSays) {
  TestHome home;
  const fs::path exports = fs::canonical(home.root()) / "exports";
  write_file(exports / "a.png", "a");
  write_file(exports / "gone.png", "g");
  for (int i = 0; i < 32; ++i) write_file(exports / ("f" + std::to_string(i) + ".txt"), "f");
  fs::create_directories(exports / "folder");
  fs::create_symlink(exports / "a.png", exports / "link.png");
  const WorkingFolder in_root(home.root());  // for the relative spellings
  testing::RecordingXdgOpen xdg_open;

  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "exports.stderr",
                                                .env = {{"PATH", xdg_open.path_with_bin_first()}}});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  const std::string note_args = "invalid args `path` for command `desktop_note_export`: ";
  const std::string reveal_args = "invalid args `path` for command `desktop_reveal_export`: ";
  const std::string a = (exports / "a.png").string();
  std::vector<Case> cases = {
      {"desktop_note_export", json::object(),
       {{"rejected", note_args + "command desktop_note_export missing required key path"}}},
      {"desktop_note_export", {{"path", 7}}, {{"rejected", note_args + "invalid type: integer `7`, expected a string"}}},
      {"desktop_reveal_export", {{"path", nullptr}}, {{"rejected", reveal_args + "invalid type: null, expected a string"}}},
      note((exports / "folder").string(), {{"rejected", "saved export is not a file"}}),
      note((exports / "nothing.png").string(), kMissing),
      note("", kMissing),
      // Written by the page, but never noted.
      reveal(a, kNotNoted),
      // Other spellings of one file: relative, doubled separators and ".", through a link.
      note("exports/a.png"),
      reveal(exports.string() + "//./a.png"),
      reveal((exports / "link.png").string()),
      // "\" is part of a name here, not a separator.
      reveal("exports\\a.png", kMissing),
      // A noted file deleted since can no longer be resolved.
      note((exports / "gone.png").string()),
  };
  run_cases(**app, cases);
  ASSERT_TRUE(fs::remove(exports / "gone.png"));

  // a.png, gone.png and 30 others fill the list; noting a.png again (three times: still one entry)
  // moves it to the newest place, so the next two files push out gone.png and f0 only.
  cases = {reveal((exports / "gone.png").string(), kMissing)};
  for (int i = 0; i < 30; ++i) cases.push_back(note((exports / ("f" + std::to_string(i) + ".txt")).string()));
  for (int i = 0; i < 3; ++i) cases.push_back(note(a));
  cases.push_back(note((exports / "f30.txt").string()));
  cases.push_back(note((exports / "f31.txt").string()));
  cases.push_back(reveal((exports / "f0.txt").string(), kNotNoted));
  cases.push_back(reveal((exports / "f1.txt").string()));
  cases.push_back(reveal((exports / "f31.txt").string()));
  cases.push_back(reveal("exports/a.png"));
  run_cases(**app, cases);

  // Without a file manager on the bus each reveal hands the folder to xdg-open.
  const std::vector<std::string> calls = xdg_open.wait_for_calls(5, kPatience);
  EXPECT_EQ(calls, std::vector<std::string>(5, exports.string()));
}

// file:// with the bytes a URI may not hold percent-encoded.
std::string file_uri(const fs::path& path) {
  std::string uri = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      uri.push_back(static_cast<char>(c));
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return uri;
}

TEST(GuiRecentExports, RevealReachesTheFileManagerOnTheSessionBus) {
  TestHome home;
  const fs::path file = fs::canonical(home.root()) / "exports" / "my export \xC3\xBC.png";
  write_file(file, "png");
  testing::RecordingXdgOpen xdg_open;
  auto bus = testing::PrivateSessionBus::start();
  ASSERT_TRUE(bus.has_value()) << bus.error();
  auto file_manager = testing::ChildProcess::spawn(
      {.argv = {ZARVI_FILE_MANAGER_STUB}, .set_env = {{"DBUS_SESSION_BUS_ADDRESS", bus->address()}}});
  ASSERT_TRUE(file_manager.has_value()) << file_manager.error();
  ASSERT_EQ(file_manager->read_line(kPatience), "ready");

  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "reveal-bus.stderr",
                                                .env = {{"PATH", xdg_open.path_with_bin_first()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", bus->address()}}});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  run_cases(**app, {note(file.string()), reveal(file.string())});
  EXPECT_EQ(file_manager->read_line(kPatience), "ShowItems\t" + file_uri(file));
  EXPECT_TRUE(xdg_open.calls().empty());
}

// A session bus that takes the reveal's connection and never answers holds only the reveal: a cheap
// call made after it is answered first, and once that bus is gone the reveal falls back to the folder.
TEST(GuiRecentExports, ARevealWaitingOnTheBusDoesNotHoldBackLaterCommands) {
  TestHome home;
  const fs::path file = fs::canonical(home.root()) / "exports" / "held.png";
  write_file(file, "png");
  testing::RecordingXdgOpen xdg_open;
  auto real_bus = testing::PrivateSessionBus::start();
  ASSERT_TRUE(real_bus.has_value()) << real_bus.error();
  // The program's own start meets the real bus; only what connects later meets the silent one.
  auto bus = testing::SilentSessionBus::start(real_bus->address());
  ASSERT_TRUE(bus.has_value()) << bus.error();
  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "reveal-silent-bus.stderr",
                                                .env = {{"PATH", xdg_open.path_with_bin_first()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", bus->address()}}});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());
  run_cases(**app, {note(file.string())});
  ASSERT_TRUE(bus->go_silent().has_value());

  const auto first = (*app)->eval(
      slow_command_then_poll("__revealOrder", "desktop_reveal_export", {{"path", file.string()}}, "revealed", 300));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, json::parse(R"(["poll"])"));

  bus->close();
  const auto both = (*app)->eval(
      "while (window.__revealOrder.length < 2) await new Promise(r => setTimeout(r, 10));"
      "return window.__revealOrder;");
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(*both, json::parse(R"(["poll", {"revealed": null}])"));
  EXPECT_EQ(xdg_open.wait_for_calls(1, kPatience), std::vector<std::string>{file.parent_path().string()});
}

}  // namespace
}  // namespace zarvi::e2e
