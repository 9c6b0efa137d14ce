// A window-state file from other screens (or with anything in it) must not open the main window
// where no one can see it, nor larger than the screen. The tests' X server is one 1280×1024
// screen without a window manager, so its work area is the whole screen.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/planted_fifo.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Every line a program writes before it ends.
Result<std::vector<std::string>> output_lines(const TestHome& home, std::vector<std::string> argv) {
  const testing::Finished done =
      ZARVI_TRY(testing::ChildProcess::run({.argv = std::move(argv), .set_env = home.environment()}, kPatience));
  if (done.exit_code != 0) return fail("exit " + std::to_string(done.exit_code) + ": " + done.err);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end = done.out.find('\n'); end != std::string::npos; end = done.out.find('\n', begin)) {
    lines.push_back(done.out.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

TEST(GuiWindowPlacement, ASavedWindowOffEveryMonitorAndTooLargeOpensOnTheScreen) {
  TestHome home;
  write_file(home.config_home() / "app.zarvi.Desktop" / ".window-state.json",
             R"({"main":{"width":2000000000,"height":2000000000,"x":3000,"y":2500,"maximized":false}})");
  auto zarvi = Zarvi::start(home, {}, "window-placement");
  ASSERT_TRUE(zarvi.has_value()) << zarvi.error();
  const auto ready = (*zarvi)->wait_page("zarvi-page ready");
  ASSERT_TRUE(ready.has_value()) << ready.error();
  EXPECT_LE((*ready)["width"].get<int>(), kScreenWidth) << ready->dump();
  EXPECT_LE((*ready)["height"].get<int>(), kScreenHeight) << ready->dump();

  const auto window = first_output_line(
      home, {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string((*zarvi)->process().pid())});
  ASSERT_TRUE(window.has_value()) << window.error();
  // "WINDOW=…", "X=…", "Y=…", "WIDTH=…", "HEIGHT=…", "SCREEN=…": the shell form gives one per line.
  const auto geometry = output_lines(home, {"xdotool", "getwindowgeometry", "--shell", *window});
  ASSERT_TRUE(geometry.has_value()) << geometry.error();
  std::map<std::string, int> values;
  for (const std::string& line : *geometry) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
  }
  ASSERT_TRUE(values.contains("X") && values.contains("WIDTH")) << geometry->size() << " lines";
  // At least partly on the screen, and no larger than it.
  EXPECT_LT(values["X"], kScreenWidth);
  EXPECT_LT(values["Y"], kScreenHeight);
  EXPECT_GT(values["X"] + values["WIDTH"], 0);
  EXPECT_GT(values["Y"] + values["HEIGHT"], 0);
  EXPECT_LE(values["WIDTH"], kScreenWidth);
  EXPECT_LE(values["HEIGHT"], kScreenHeight);
}

// The state file is read before any window exists: a FIFO there is taken as a damaged file, so
// the program starts and opens its window at the default size instead of waiting for a writer.
TEST(GuiWindowPlacement, AWindowStateFileThatIsAFifoOpensTheWindowAtItsDefaults) {
  TestHome home;
  const fs::path state_file = home.config_home() / "app.zarvi.Desktop" / ".window-state.json";
  testing::plant_fifo(state_file);
  auto zarvi = Zarvi::start(home, {}, "window-state-fifo");
  ASSERT_TRUE(zarvi.has_value()) << zarvi.error();
  const auto ready = (*zarvi)->wait_page("zarvi-page ready");
  ASSERT_TRUE(ready.has_value()) << ready.error();
  EXPECT_EQ(*ready, json({{"width", 1200}, {"height", 800}}));
}

}  // namespace
}  // namespace zarvi::e2e
