// The wallpaper, accent and colour commands through the main dispatcher and the real IPC: the
// image file each wallpaper call leaves in the local application-data folder (XDG_DATA_HOME points
// into the test's home), its extension rule, and the answers this build gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/scratch_folder.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GuiWallpaperColour, AnswersAndWritesAsTheTableSays) {
  TestHome home;
  const fs::path folder = home.data_home() / "app.zarvi.Desktop";
  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "wallpaper.stderr",
                                                .env = {{"XDG_DATA_HOME", home.data_home().string()}}});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());
  ASSERT_TRUE((*app)->wait_loaded("other").has_value());

  const json unsupported = {{"rejected", "unsupported"}};
  const std::string bytes_args = "invalid args `bytes` for command `desktop_set_wallpaper_bytes`: ";
  struct Case {
    const char* window;
    const char* command;
    json args;
    json expected;        // {"resolved": …} or {"rejected": …}
    const char* written;  // the file the call leaves, with the call's bytes, if any
  };
  const Case cases[] = {
      {"other", "desktop_pick_color", json::object(),
       {{"rejected", "Application commands belong to the main window"}}, nullptr},
      {"main", "desktop_read_accent", json::object(), {{"resolved", nullptr}}, nullptr},
      {"main", "desktop_read_accent", {{"unused", 1}}, {{"resolved", nullptr}}, nullptr},
      {"main", "desktop_pick_color", json::object(), unsupported, nullptr},
      // The path is handed on, never opened.
      {"main", "desktop_set_wallpaper", {{"path", "/no/such/image.png"}, {"target", "desktop"}}, unsupported, nullptr},
      {"main", "desktop_set_wallpaper", {{"target", "desktop"}},
       {{"rejected", "invalid args `path` for command `desktop_set_wallpaper`: command desktop_set_wallpaper "
                     "missing required key path"}},
       nullptr},
      {"main", "desktop_set_wallpaper", {{"path", "/a.png"}, {"target", 1}},
       {{"rejected", "invalid args `target` for command `desktop_set_wallpaper`: invalid type: integer `1`, "
                     "expected a string"}},
       nullptr},
      // Arguments are read in order, and nothing is written when one fails.
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {1, 256}}, {"ext", "png"}, {"target", ""}},
       {{"rejected", bytes_args + "invalid value: integer `256`, expected u8"}}, nullptr},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {-1}}, {"ext", "png"}, {"target", ""}},
       {{"rejected", bytes_args + "invalid value: integer `-1`, expected u8"}}, nullptr},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", "abc"}, {"ext", "png"}, {"target", ""}},
       {{"rejected", bytes_args + "invalid type: string \"abc\", expected a sequence"}}, nullptr},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {1}}, {"target", ""}},
       {{"rejected", "invalid args `ext` for command `desktop_set_wallpaper_bytes`: command "
                     "desktop_set_wallpaper_bytes missing required key ext"}},
       nullptr},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {1}}, {"ext", "png"}},
       {{"rejected", "invalid args `target` for command `desktop_set_wallpaper_bytes`: command "
                     "desktop_set_wallpaper_bytes missing required key target"}},
       nullptr},
      // The extension rule: exactly one of four, else png.
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {1, 2, 3}}, {"ext", "jpg"}, {"target", "desktop"}}, unsupported,
       "wallpaper.jpg"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {4, 5}}, {"ext", "jpeg"}, {"target", ""}}, unsupported,
       "wallpaper.jpeg"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {6}}, {"ext", "webp"}, {"target", ""}}, unsupported,
       "wallpaper.webp"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {7, 8}}, {"ext", "png"}, {"target", ""}}, unsupported,
       "wallpaper.png"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {9}}, {"ext", "PNG"}, {"target", ""}}, unsupported,
       "wallpaper.png"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {10}}, {"ext", ".jpg"}, {"target", ""}}, unsupported,
       "wallpaper.png"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {11}}, {"ext", "gif"}, {"target", ""}}, unsupported,
       "wallpaper.png"},
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", {0, 255}}, {"ext", ""}, {"target", ""}}, unsupported,
       "wallpaper.png"},
      // Not examined: an empty image is written as it is.
      {"main", "desktop_set_wallpaper_bytes", {{"bytes", json::array()}, {"ext", "webp"}, {"target", ""}}, unsupported,
       "wallpaper.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.command + " " + c.args.dump());
    if (c.written == nullptr) {
      // The refusals all come before the first image: none of them wrote one.
      ASSERT_FALSE(fs::exists(folder / "wallpaper.png"));
    }
    const auto settled = invoke_settled(**app, c.command, c.args, c.window);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(*settled, c.expected);
    if (c.written != nullptr) {
      std::string bytes;
      for (const json& b : c.args["bytes"]) bytes.push_back(static_cast<char>(b.get<int>()));
      EXPECT_EQ(testing::ScratchFolder::read(folder / c.written), bytes);
    }
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<std::string>{"wallpaper.jpeg", "wallpaper.jpg", "wallpaper.png", "wallpaper.webp"}));

  // A folder that cannot be made answers the system's text, before any apply.
  fs::remove_all(folder);
  write_file(folder, "in the way");
  const auto blocked = invoke_settled(**app, "desktop_set_wallpaper_bytes",
                                      {{"bytes", {1}}, {"ext", "png"}, {"target", ""}});
  ASSERT_TRUE(blocked.has_value()) << blocked.error();
  EXPECT_EQ(*blocked, json({{"rejected", "Not a directory"}}));
}

}  // namespace
}  // namespace zarvi::e2e
