// Where a window restored from the window-state file may open: the screens may have changed since
// it was saved (a monitor unplugged, a smaller resolution), and the file may hold anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvi::platform {

// A rectangle in the desktop's coordinates (logical pixels).
struct ScreenRect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The window's rectangle made to lie at least partly on a monitor's work area and to be no larger
// than that area:
// - the area it overlaps most is kept (the first of equals); with no overlap it is centred on the
//   primary area;
// - a side longer than the area is cut to the area's length and the window moved to the area's
//   start on that axis, so all of that side is visible.
// With no work areas at all the rectangle is given back unchanged. An out-of-range `primary`
// counts as the first area.
[[nodiscard]] ScreenRect place_restored_window(const ScreenRect& saved, std::span<const ScreenRect> work_areas,
                                               std::size_t primary);

}  // namespace zarvi::platform
