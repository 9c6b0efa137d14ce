/*
 * Picks the work area that shares the most surface with the saved rectangle, clamps the size to
 * it, then keeps, shifts or centres the position. It is plain arithmetic on its arguments, so the
 * caller must pass the current work areas.
 */
#include "platform/window_placement.h"

#include <algorithm>

namespace zarvi::platform {

namespace {

std::int64_t overlap_length(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start, std::int64_t b_length) {
  // Spans that lie apart give a negative difference, raised to 0 here: 0 to 100 against 150 to 250
  // is 100 - 150 = -50. Unraised, two negative axes would multiply into a positive area.
  return std::max<std::int64_t>(0, std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start));
}

std::int64_t overlap_area(const ScreenRect& a, const ScreenRect& b) {
  return overlap_length(a.x, a.width, b.x, b.width) * overlap_length(a.y, a.height, b.y, b.height);
}

ScreenRect centred_on(const ScreenRect& area, std::int64_t width, std::int64_t height) {
  return {.x = area.x + (area.width - width) / 2, .y = area.y + (area.height - height) / 2, .width = width, .height = height};
}

}  // namespace

ScreenRect place_restored_window(const ScreenRect& saved, std::span<const ScreenRect> work_areas, std::size_t primary) {
  if (work_areas.empty()) return saved;
  const ScreenRect* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const ScreenRect& area : work_areas) {
    const std::int64_t overlap = overlap_area(saved, area);
    // Strictly greater, starting from 0, so areas that merely touch the rectangle leave `best`
    // null.
    if (overlap > best_overlap) {
      best = &area;
      best_overlap = overlap;
    }
  }
  const ScreenRect& area = best != nullptr ? *best : work_areas[primary < work_areas.size() ? primary : 0];
  // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when it falls
  // below the lower one.
  const std::int64_t width = std::clamp<std::int64_t>(saved.width, 1, std::max<std::int64_t>(area.width, 1));
  const std::int64_t height = std::clamp<std::int64_t>(saved.height, 1, std::max<std::int64_t>(area.height, 1));
  if (best == nullptr) return centred_on(area, width, height);

  ScreenRect placed{.x = saved.x, .y = saved.y, .width = width, .height = height};
  if (width < saved.width) placed.x = area.x;
  if (height < saved.height) placed.y = area.y;
  // Still overlapping: an axis that was not cut keeps its overlap, a cut one spans the area.
  return placed;
}

}  // namespace zarvi::platform
