// The main command dispatcher through the real IPC: calls from the page of "main" and of another
// window, with names and arguments at the edges, as the page's invoke() sees the answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GuiDispatch, AnswersEachCallAsTheTableSays) {
  TestHome home;
  write_file(home.root() / "given" / "hi.txt", "hi");
  write_file(home.root() / "never" / "other.txt", "secret");
  const std::string delivered = fs::canonical(home.root() / "given" / "hi.txt").string();
  const std::string undelivered = fs::canonical(home.root() / "never" / "other.txt").string();

  auto app = SelftestApp::start(gui_display(), {.args = {delivered}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "dispatch.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());
  ASSERT_TRUE((*app)->wait_loaded("other").has_value());

  const std::string read_args = "`path` for command `desktop_read_file`: ";
  struct Case {
    const char* window;
    const char* command;
    json args;
    json expected;  // {"resolved": …} or {"rejected": …}
  };
  const Case cases[] = {
      // The window comes first, before the name is even looked at.
      {"other", "desktop_poll_events", json::object(), {{"rejected", "Application commands belong to the main window"}}},
      {"other", "no_such_command", json::object(), {{"rejected", "Application commands belong to the main window"}}},
      // Names match exactly.
      {"main", "Desktop_poll_events", json::object(), {{"rejected", "Command Desktop_poll_events not found"}}},
      {"main", "desktop_poll_events ", json::object(), {{"rejected", "Command desktop_poll_events  not found"}}},
      // Arguments: missing, null, ill-typed.
      {"main", "desktop_read_file", json::object(),
       {{"rejected", "invalid args " + read_args + "command desktop_read_file missing required key path"}}},
      {"main", "desktop_read_file", {{"path", nullptr}},
       {{"rejected", "invalid args " + read_args + "invalid type: null, expected a string"}}},
      {"main", "desktop_read_file", {{"path", 7}},
       {{"rejected", "invalid args " + read_args + "invalid type: integer `7`, expected a string"}}},
      // Only what the desktop delivered can be read, under the path comparison.
      {"main", "desktop_read_file", {{"path", undelivered}}, {{"rejected", "path was not delivered by the desktop"}}},
      {"main", "desktop_read_file", {{"path", delivered}}, {{"resolved", {104, 105}}}},
      {"main", "desktop_read_file", {{"path", fs::path(delivered).parent_path().string() + "//./hi.txt"}},
       {{"resolved", {104, 105}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.command + " " + c.args.dump());
    const auto settled = (*app)->eval("return window.__ZARVI__.invoke(" + json(c.command).dump() + ", " + c.args.dump() +
                                          ").then(v => ({resolved: v}), e => ({rejected: e}));",
                                      c.window);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(*settled, c.expected);
  }

  // The page's own polling may have taken the launch's event already; the answer is an array
  // either way, and the next poll finds the queue empty.
  const auto polled = (*app)->eval(
      "const a = await window.__ZARVI__.invoke('desktop_poll_events', {});"
      "const b = await window.__ZARVI__.invoke('desktop_poll_events', {}); return [Array.isArray(a), b];");
  ASSERT_TRUE(polled.has_value()) << polled.error();
  EXPECT_EQ(*polled, json::parse("[true, []]"));
}

}  // namespace
}  // namespace zarvi::e2e
