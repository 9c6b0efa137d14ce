// RecentExports after a task failed while holding its lock: noting refuses with the shared
// message, revealing treats every path as unknown, and nothing reaches the desktop.
#include "desktop_integration/recent_exports.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "desktop_integration/reveal_export.h"
#include "support/scratch_folder.h"

namespace zarvi::desktop_integration {
namespace {

TEST(RecentExports, APoisonedListRefusesNotesAndFindsNothing) {
  testing::ScratchFolder scratch("recent-exports");
  const std::string file = scratch.write("export.png", "png").string();
  RecentExports exports;
  ASSERT_TRUE(note_export(exports, file).has_value());
  try {
    auto held = exports.paths.lock("poisoned");
    throw std::runtime_error("a task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(note_export(exports, file).error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(find_noted_export(exports, file).error(), "that path was not written by this Zarvi session");
  EXPECT_EQ(reveal_export(exports, file).error(), "that path was not written by this Zarvi session");
}

}  // namespace
}  // namespace zarvi::desktop_integration
