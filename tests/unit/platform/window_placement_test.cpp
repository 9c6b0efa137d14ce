// Restored window geometry against the monitors' work areas of today.
#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarvi::platform {
namespace {

TEST(WindowPlacement, KeepsWindowsOnAWorkAreaAndNoLargerThanIt) {
  // One 1280×1024 screen with a 32-pixel panel on top; a second 1920×1080 screen to its right.
  const std::vector<ScreenRect> one{{.x = 0, .y = 32, .width = 1280, .height = 992}};
  // The areas differ in top edge and size, so a result shows which of them was used.
  const std::vector<ScreenRect> two{{.x = 0, .y = 32, .width = 1280, .height = 992},
                                    {.x = 1280, .y = 0, .width = 1920, .height = 1080}};
  struct Case {
    const char* what;
    ScreenRect saved;
    const std::vector<ScreenRect>* areas;
    std::size_t primary;
    ScreenRect expected;
  };
  // Centring counts from the area's own corner: on the first screen x = (1280 - 800) / 2 = 240 and
  // y = 32 + (992 - 600) / 2 = 228; on the second x = 1280 + (1920 - 800) / 2 = 1840. A window
  // that overlaps an area is not centred, only cut and shifted as far as its cut side needs: width
  // 4000 at x 200 becomes 1280 at x 0, while y stays 100. At x 1200 a window 800 wide has 80
  // columns on the first screen and 720 on the second, so it belongs to the second.
  const Case cases[] = {
      {"inside stays", {100, 100, 800, 600}, &one, 0, {100, 100, 800, 600}},
      {"partly on stays", {-300, 500, 800, 600}, &one, 0, {-300, 500, 800, 600}},
      {"off every monitor is centred", {3000, 2500, 800, 600}, &one, 0, {240, 228, 800, 600}},
      {"left of the screen is centred", {-900, 100, 800, 600}, &one, 0, {240, 228, 800, 600}},
      {"huge is cut to the area", {0, 0, 2000000000, 2000000000}, &one, 0, {0, 32, 1280, 992}},
      {"huge off screen is cut and centred", {5000, 5000, 2000000000, 50}, &one, 0, {0, 503, 1280, 50}},
      {"one side cut, the other kept", {200, 100, 4000, 600}, &one, 0, {0, 100, 1280, 600}},
      {"the monitor it overlaps most", {1200, 100, 800, 600}, &two, 0, {1200, 100, 800, 600}},
      {"cut to the monitor it is on", {1300, 10, 2500, 500}, &two, 0, {1280, 10, 1920, 500}},
      {"off both: centred on the primary", {9000, 100, 800, 600}, &two, 1, {1840, 240, 800, 600}},
      {"primary out of range counts as the first", {9000, 100, 800, 600}, &two, 7, {240, 228, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_restored_window(c.saved, *c.areas, c.primary), c.expected);
  }
}

TEST(WindowPlacement, WithoutWorkAreasNothingChanges) {
  const ScreenRect saved{.x = 3000, .y = 2500, .width = 800, .height = 600};
  // With an empty list even index 0 names no area, so the saved rectangle has to come back before
  // the primary is looked up.
  EXPECT_EQ(place_restored_window(saved, {}, 0), saved);
}

}  // namespace
}  // namespace zarvi::platform
