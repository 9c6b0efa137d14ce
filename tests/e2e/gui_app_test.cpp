// The real `zarvi` under Xvfb: the main window on the stand-in web application, launch arguments
// and second launches as desktop events the page receives and reads, deep-link registration and
// the window geometry kept across a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GuiApp, LaunchArgumentsReachThePageWhichReadsTheDeliveredFile) {
  TestHome home;
  write_file(home.root() / "work" / "a.txt", "hello from a");
  const std::string canonical = fs::canonical(home.root() / "work" / "a.txt").string();
  std::unique_ptr<Zarvi> zarvi;
  {
    const WorkingFolder in_work(home.root() / "work");
    auto started = Zarvi::start(home, {"./a.txt", "zarvi://x/y", "--open-with=redact"}, "launch-args");
    ASSERT_TRUE(started.has_value()) << started.error();
    zarvi = std::move(*started);
  }
  const auto ready = zarvi->wait_page("zarvi-page ready");
  ASSERT_TRUE(ready.has_value()) << ready.error();

  // As the page received them: argument order, the target only on the file, and no other key.
  const auto events = zarvi->wait_page_text("desktop-events");
  ASSERT_TRUE(events.has_value()) << events.error();
  EXPECT_EQ(*events, R"([{"kind":"openUtilityFile","value":)" + json(canonical).dump() +
                         R"(,"target":"redact"},{"kind":"deepLink","value":"zarvi://x/y"}])");

  const auto file = zarvi->wait_page("desktop-file");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(*file, json({{"path", canonical}, {"name", "a.txt"}, {"size", 12}, {"head", "hello from a"},
                         {"target", "redact"}}));

  // The zarvi:// links were registered with the desktop in this home.
  const std::string entry = testing::ScratchFolder::read(home.data_home() / "applications" / "app.zarvi.Desktop-handler.desktop");
  EXPECT_NE(entry.find("x-scheme-handler/zarvi"), std::string::npos) << entry;
  EXPECT_NE(testing::ScratchFolder::read(home.config_home() / "mimeapps.list").find("x-scheme-handler/zarvi=app.zarvi.Desktop-handler.desktop"),
            std::string::npos);
}

TEST(GuiApp, SecondLaunchHandsOverFromItsOwnFolderAndExitsZero) {
  TestHome home;
  // The same relative name in both folders: only the second launch's own may be announced.
  write_file(home.root() / "first" / "b.txt", "first folder");
  write_file(home.root() / "second" / "b.txt", "second folder");
  std::unique_ptr<Zarvi> first;
  {
    const WorkingFolder in_first(home.root() / "first");
    auto started = Zarvi::start(home, {}, "second-launch");
    ASSERT_TRUE(started.has_value()) << started.error();
    first = std::move(*started);
  }
  ASSERT_TRUE(first->wait_page("zarvi-page ready").has_value());

  {
    const WorkingFolder in_second(home.root() / "second");
    const auto code = run_to_end(home, {ZARVI_EXECUTABLE, "b.txt"});
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 0);
    // With no arguments a second launch still hands over (and only shows the window).
    const auto bare = run_to_end(home, {ZARVI_EXECUTABLE});
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(*bare, 0);
  }

  const std::string canonical = fs::canonical(home.root() / "second" / "b.txt").string();
  const auto events = first->wait_page("desktop-events");
  ASSERT_TRUE(events.has_value()) << events.error();
  EXPECT_EQ(*events, json::parse(R"([{"kind":"openFile","value":)" + json(canonical).dump() + "}]"));
  const auto file = first->wait_page("desktop-file");
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ((*file)["head"], "second folder");
  EXPECT_EQ(first->process().wait_exit(std::chrono::milliseconds(0)), std::nullopt) << "the first instance ended";
}

TEST(GuiApp, WindowSizeSurvivesARestart) {
  TestHome home;
  const fs::path state_file = home.config_home() / "app.zarvi.Desktop" / ".window-state.json";
  {
    auto zarvi = Zarvi::start(home, {}, "window-state-1");
    ASSERT_TRUE(zarvi.has_value()) << zarvi.error();
    const auto ready = (*zarvi)->wait_page("zarvi-page ready");
    ASSERT_TRUE(ready.has_value()) << ready.error();
    EXPECT_EQ(*ready, json({{"width", 1200}, {"height", 800}}));

    const auto window = first_output_line(
        home, {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string((*zarvi)->process().pid())});
    ASSERT_TRUE(window.has_value()) << window.error();
    const auto resized = run_to_end(home, {"xdotool", "windowsize", *window, "700", "500"});
    ASSERT_TRUE(resized.has_value() && *resized == 0);

    // The program writes the file once the resize has settled.
    json saved;
    (void)testing::wait_until(
        [&] {
          saved = json::parse(testing::ScratchFolder::read(state_file), nullptr, false);
          return !saved.is_discarded() && saved.contains("main") && saved["main"]["width"] == 700;
        },
        kPatience, "the window state file with the new width", std::chrono::milliseconds(50));
    ASSERT_FALSE(saved.is_discarded()) << testing::ScratchFolder::read(state_file);
    EXPECT_EQ(saved["main"]["width"], 700) << saved.dump();
    EXPECT_EQ(saved["main"]["height"], 500) << saved.dump();
    EXPECT_EQ(saved["main"]["maximized"], false);
    // Size, position and maximized state only.
    EXPECT_EQ(saved["main"].size(), 5u) << saved.dump();
  }
  auto again = Zarvi::start(home, {}, "window-state-2");
  ASSERT_TRUE(again.has_value()) << again.error();
  const auto ready = (*again)->wait_page("zarvi-page ready");
  ASSERT_TRUE(ready.has_value()) << ready.error();
  EXPECT_EQ(*ready, json({{"width", 700}, {"height", 500}}));
}

}  // namespace
}  // namespace zarvi::e2e
