#include "desktop_integration/tray.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>


namespace zarvi::desktop_integration {
namespace {

// Records what the tray logic asks of the desktop; each build takes the next planned outcome.
class RecordingDesktop final : public TrayDesktop {
 public:
  // A build can go wrong in two ways, by returning an error or by throwing, and the tray logic has
  // to survive both.
  enum class Build { Succeeds, Fails, Throws };

  std::deque<Build> builds;
  Result<std::string> clipboard = std::string();
  int build_calls = 0;
  int shows = 0;
  std::vector<int> exits;
  DesktopEvents queue;

  Result<void> build_tray() override {
    ++build_calls;
    const Build next = builds.empty() ? Build::Succeeds : builds.front();
    // The outcome is taken off the list before it is acted on, so a failed build uses up its turn
    // and the next call sees the next one. With nothing planned, a build succeeds.
    if (!builds.empty()) builds.pop_front();
    if (next == Build::Fails) return fail("window not found");
    if (next == Build::Throws) throw std::runtime_error("symbol lookup");
    return {};
  }
  void show_first_window() override { ++shows; }
  // Calls the handler at once, before returning, so a test can check the queue right after the
  // menu event.
  void read_clipboard_text(ClipboardTextHandler then) override { then(clipboard); }
  void exit(int code) override { exits.push_back(code); }
  DesktopEvents& events() override { return queue; }
};

std::vector<DesktopEvent> navigate(std::vector<std::string> routes) {
  std::vector<DesktopEvent> events;
  for (std::string& route : routes) events.push_back({.kind = "navigate", .value = std::move(route), .target = {}});
  return events;
}

TEST(Tray, BuildsOnceThenOnlyShowsTheWindow) {
  TrayFlag flag;
  RecordingDesktop desktop;
  desktop_ensure_tray_and_show(flag, desktop);
  desktop_ensure_tray_and_show(flag, desktop);
  desktop_tray_menu_event(flag, desktop, "open");
  // The first call sets the flag, and the later calls find it set and skip the build. The "open"
  // item shows the window as well, which makes three shows.
  EXPECT_EQ(desktop.build_calls, 1);
  EXPECT_EQ(desktop.shows, 3);
}

// A failure leaves the flag unset, so the next call tries again. A returned error is reported with
// its own text, but a thrown one gets a fixed message in place of "symbol lookup". The third build
// succeeds and writes nothing.
TEST(Tray, AFailedBuildIsReportedAndTriedAgainAtTheNextCall) {
  TrayFlag flag;
  RecordingDesktop desktop;
  desktop.builds = {RecordingDesktop::Build::Fails, RecordingDesktop::Build::Throws,
                    RecordingDesktop::Build::Succeeds};
  for (const char* line : {"[desktop] tray unavailable: window not found\n",
                           "[desktop] tray unavailable: the appindicator library could not be loaded\n", ""}) {
    ::testing::internal::CaptureStderr();
    desktop_ensure_tray_and_show(flag, desktop);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  }
  EXPECT_EQ(desktop.build_calls, 3);
  EXPECT_EQ(desktop.shows, 3) << "the window is shown whether or not the tray could be built";
  EXPECT_TRUE(flag.built.load());
}

TEST(Tray, ClipboardItemsQueueTheirRoutesAndShowTheWindow) {
  // Blank or unreadable clipboard text queues nothing for the QR item, yet the window is still
  // shown. The colour item queues a route in either case, because the lab can open without a
  // colour.
  const struct {
    const char* item;
    Result<std::string> clipboard;
    std::vector<DesktopEvent> queued;
  } cases[] = {
      {"lens-qr", std::string(" two words "), navigate({"#/tool/qr-code?url=two%20words"})},
      {"lens-qr", std::string(" \n"), {}},
      {"lens-qr", fail("the clipboard holds no text"), {}},
      {"lens-color", std::string("#FFaa00\n"), navigate({"#/lab?c=%23FFaa00"})},
      {"lens-color", std::string("#FFaa0"), navigate({"#/lab"})},
      {"lens-color", fail("the clipboard holds no text"), navigate({"#/lab"})},
      {"open", std::string("#abc"), {}},
      {"no-such-item", std::string("#abc"), {}},
  };
  for (const auto& c : cases) {
    TrayFlag flag;
    // Marks the tray as already built, as it would be when a menu item is chosen.
    flag.built = true;
    RecordingDesktop desktop;
    desktop.clipboard = c.clipboard;
    desktop_tray_menu_event(flag, desktop, c.item);
    EXPECT_EQ(desktop.queue.take_events(), c.queued) << c.item;
    // An unknown item is ignored completely: no event, no window and no exit.
    const bool shows = std::string_view(c.item) != "no-such-item";
    EXPECT_EQ(desktop.shows, shows ? 1 : 0) << c.item;
    EXPECT_TRUE(desktop.exits.empty());
  }
}

// Quitting goes straight to the exit with code 0. The flag is unset here, and the window still
// must not be shown on the way out.
TEST(Tray, QuitExitsWithZeroAndQueuesNothing) {
  TrayFlag flag;
  RecordingDesktop desktop;
  desktop_tray_menu_event(flag, desktop, "quit");
  EXPECT_EQ(desktop.exits, std::vector<int>{0});
  EXPECT_TRUE(desktop.queue.take_events().empty());
  EXPECT_EQ(desktop.shows, 0);
}


}  // namespace
}  // namespace zarvi::desktop_integration
