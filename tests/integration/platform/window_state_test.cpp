/*
 * Checks how window geometry is stored per label in a JSON file, using real files in scratch
 * folders. Each load returns a map from label to state, and every kind of unusable file is
 * expected to give an empty map instead of an error. Saves go through the same path and are
 * verified by loading again, so the two functions are tested as a pair.
 */
#include "platform/window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  return names;
}

TEST(WindowStateFile, LivesInTheConfigFolderOfTheApplication) {
  // The lookup answers for one variable and reports every other as unset, so the expected path
  // does not depend on the environment the test runs in.
  const EnvironmentLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return "/home/u/.cfg";
    return std::nullopt;
  };
  EXPECT_EQ(window_state_path("app.zarvi.Desktop", env), fs::path("/home/u/.cfg/app.zarvi.Desktop/.window-state.json"));
}

TEST(WindowStateFile, MissingOrUnreadableFileMeansNoSavedState) {
  zarvi::testing::ScratchFolder scratch;
  EXPECT_TRUE(load_window_states(scratch.path() / "missing/.window-state.json").empty());
  // The text stops in the middle of a key, as a half-written file would, so it exists and is
  // readable but is not valid JSON.
  EXPECT_TRUE(load_window_states(scratch.write(".window-state.json", "{\"main\":{\"wid")).empty());
  // Here the path names a directory, so it exists but has no content to read as a file.
  fs::create_directories(scratch.path() / "folder/.window-state.json");
  EXPECT_TRUE(load_window_states(scratch.path() / "folder/.window-state.json").empty());
}

// Read at start, before any window: a FIFO there must neither hold the start nor the next save.
TEST(WindowStateFile, AFifoInPlaceOfTheFileMeansNoSavedStateAndTheNextSaveReplacesIt) {
  zarvi::testing::ScratchFolder scratch;
  const fs::path file = scratch.path() / kWindowStateFileName;
  zarvi::testing::plant_fifo(file);
  const WindowState main{.width = 640, .height = 480, .x = 10, .y = 20, .maximized = false};

  // Starts non-empty so that the check for an empty map proves the load assigned its result.
  WindowStates loaded{{"stale", main}};
  ASSERT_TRUE(zarvi::testing::returns_without_waiting(file, [&] { loaded = load_window_states(file); }))
      << "the load waited on the FIFO";
  EXPECT_TRUE(loaded.empty());
  Result<void> saved;
  ASSERT_TRUE(zarvi::testing::returns_without_waiting(file, [&] { saved = save_window_state(file, "main", main); }))
      << "the save waited on the FIFO";
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // symlink_status does not follow links, so the entry at the path must itself be a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(load_window_states(file), (WindowStates{{"main", main}}));
}

TEST(WindowStateFile, SavesPerLabelAndKeepsTheOthers) {
  zarvi::testing::ScratchFolder scratch;
  // The test does not create these two folders, so the first save has to succeed without them.
  const fs::path file = scratch.path() / "config/app.zarvi.Desktop" / kWindowStateFileName;
  const WindowState main{.width = 1280, .height = 800, .x = 40, .y = 30, .maximized = false};
  const WindowState controls{.width = 320, .height = 90, .x = 900, .y = 20, .maximized = false};
  const WindowState maximized{.width = 1280, .height = 800, .x = 40, .y = 30, .maximized = true};

  ASSERT_TRUE(save_window_state(file, "main", main));
  ASSERT_TRUE(save_window_state(file, "presentation-controls", controls));
  ASSERT_TRUE(save_window_state(file, "main", maximized));

  // Three saves leave two entries: the second save of "main" replaces the first, and the controls
  // saved in between survive it.
  EXPECT_EQ(load_window_states(file), (WindowStates{{"main", maximized}, {"presentation-controls", controls}}));
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{".window-state.json"})
      << "no temporary file is left behind";
}

TEST(WindowStateFile, ACorruptFileIsReplacedByTheNextSave) {
  zarvi::testing::ScratchFolder scratch;
  const fs::path file = scratch.write(".window-state.json", "garbage{{{");
  const WindowState main{.width = 800, .height = 600, .x = 0, .y = 0, .maximized = false};
  ASSERT_TRUE(save_window_state(file, "main", main));
  EXPECT_EQ(load_window_states(file), (WindowStates{{"main", main}}));
}

}  // namespace
}  // namespace zarvi::platform
