// The real `zarvi` under Xvfb when the web process behind the main window's page is killed: the
// page is loaded again and answers again; when it ends again soon after, the window shows a page of
// its own instead of loading the application's page in a loop.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "e2e/png_pixels.h"
#include "support/process_probe.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kReloadLine =
    "zarvi: the page of the window \"main\" stopped: its web process crashed; loading it again\n";
constexpr std::string_view kStoppedLine =
    "zarvi: the page of the window \"main\" stopped: its web process crashed again within 10 s of being loaded "
    "again; it is not loaded again\n";
// The background of the window's own page.
constexpr std::uint32_t kStoppedPageColour = 0xFFF3EDE4;

// Kills (SIGKILL: WebKit sees a crash) the web processes of `zarvi`; how many there were.
std::size_t kill_web_processes(Zarvi& zarvi) {
  const std::vector<pid_t> pids = testing::children_named(zarvi.process().pid(), "WebKitWebProces");
  for (const pid_t pid : pids) ::kill(pid, SIGKILL);
  return pids.size();
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Pixels of the screen in the stopped page's background colour.
std::size_t stopped_page_pixels() {
  const fs::path file = fs::path(ZARVI_BINARY_DIR) / "tests" / "e2e" / "artifacts" / "gui" / "web-process-screen.png";
  if (!gui_display()->screenshot(file).has_value()) return 0;
  const std::optional<PngImage> screen = read_png(file);
  if (!screen) return 0;
  return static_cast<std::size_t>(std::count(screen->argb.begin(), screen->argb.end(), kStoppedPageColour));
}

TEST(GuiWebProcess, AKilledPageIsLoadedAgainAndTakesASecondLaunchsFile) {
  TestHome home;
  write_file(home.root() / "work" / "c.txt", "after the reload");
  auto started = Zarvi::start(home, {}, "web-process-reload");
  ASSERT_TRUE(started.has_value()) << started.error();
  Zarvi& zarvi = **started;
  // Only a page that is running: a web process killed just after its start takes WebKit down too.
  ASSERT_TRUE(zarvi.wait_page("zarvi-page ready").has_value());

  ASSERT_GT(kill_web_processes(zarvi), 0u);
  const auto again = zarvi.wait_page("zarvi-page ready");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(occurrences(zarvi.stderr_text(), kReloadLine), 1u) << zarvi.stderr_text();

  // The reloaded page polls and reads again: a second launch's file reaches it.
  {
    const WorkingFolder in_work(home.root() / "work");
    const auto code = run_to_end(home, {ZARVI_EXECUTABLE, "c.txt"});
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 0);
  }
  const auto file = zarvi.wait_page("desktop-file");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->value("head", ""), "after the reload") << *file;
  EXPECT_FALSE(zarvi.process().wait_exit(std::chrono::milliseconds(0)).has_value()) << "the program ended";
}

TEST(GuiWebProcess, APageThatEndsAgainSoonAfterItsReloadGivesWayToAStoppedPage) {
  TestHome home;
  auto started = Zarvi::start(home, {}, "web-process-stopped");
  ASSERT_TRUE(started.has_value()) << started.error();
  Zarvi& zarvi = **started;
  ASSERT_TRUE(zarvi.wait_page("zarvi-page ready").has_value());
  EXPECT_EQ(stopped_page_pixels(), 0u);

  ASSERT_GT(kill_web_processes(zarvi), 0u);
  ASSERT_TRUE(zarvi.wait_page("zarvi-page ready").has_value());
  // Well within 10 s of the reload: the page reported ready only just now.
  ASSERT_GT(kill_web_processes(zarvi), 0u);

  // The window's own page fills it, and the program stays up.
  EXPECT_TRUE(testing::wait_until([] { return stopped_page_pixels() > 400'000; }, kPatience,
                                  "the stopped page on the screen", std::chrono::milliseconds(250)));
  EXPECT_TRUE(testing::wait_until([&] { return occurrences(zarvi.stderr_text(), kStoppedLine) == 1; }, kPatience,
                                  "the line of the second ending"));
  const std::string err = zarvi.stderr_text();
  EXPECT_EQ(occurrences(err, kReloadLine), 1u) << err;
  EXPECT_EQ(occurrences(err, kStoppedLine), 1u) << err;
  EXPECT_FALSE(zarvi.process().wait_exit(std::chrono::milliseconds(0)).has_value()) << "the program ended";
}

}  // namespace
}  // namespace zarvi::e2e
