// The hot folder through the main dispatcher and the real IPC: the page sets a folder (here a
// relative one, reported against the working folder), a file copied in reaches the page as a
// "hotfolderFile" event and the page reads it back; refusals and argument errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GuiHotFolder, AnnouncesArrivalsToThePage) {
  TestHome home;
  const fs::path root = fs::canonical(home.root());
  fs::create_directories(root / "hot");
  write_file(root / "outside" / "photo.txt", "hello");
  const WorkingFolder in_root(root);

  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = true, .with_display = true,
                                                .stderr_file = home.root() / "hot-folder.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  const std::string set_args = "invalid args `path` for command `desktop_hotfolder_set`: ";
  const std::string file = (root / "outside" / "photo.txt").string();
  struct Case {
    json args;
    json expected;
  };
  const Case cases[] = {
      {{{"path", 7}}, {{"rejected", set_args + "invalid type: integer `7`, expected a string"}}},
      {{{"path", file}}, {{"rejected", "not a directory: " + file}}},
      {{{"path", "no/such"}}, {{"rejected", "not a directory: no/such"}}},
      {json::object(), {{"resolved", nullptr}}},
      {{{"path", nullptr}}, {{"resolved", nullptr}}},
      {{{"path", "hot"}}, {{"resolved", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto settled = invoke_settled(**app, "desktop_hotfolder_set", c.args);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(*settled, c.expected);
  }

  fs::copy_file(file, root / "hot" / "photo.txt");
  const std::string arrived = (root / "hot" / "photo.txt").string();
  EXPECT_TRUE((*app)->wait_console("desktop-file " +
                                   nlohmann::ordered_json({{"path", arrived}, {"name", "photo.txt"}, {"size", 5}, {"head", "hello"}}).dump()))
      << (*app)->stderr_text();
}

}  // namespace
}  // namespace zarvi::e2e
