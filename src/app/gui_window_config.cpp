/*
 * Translates a configured window into the shell's settings: fractional sizes become whole pixels,
 * booleans become named choices, and optional limits stay unset unless at least one side is given.
 */
#include "app/gui_window_config.h"

#include <cmath>
#include <optional>

namespace zarvi::app {

namespace {

// Halves round away from zero, so 800.5 becomes 801 and -0.5 becomes -1.
int logical_pixels(double value) { return static_cast<int>(std::lround(value)); }

std::optional<shell::Size> size_limit(const std::optional<double>& width, const std::optional<double>& height,
                                      int fallback) {
  // One given side is enough for a limit, and the other takes the fallback: a minimum width of 400
  // alone gives 400 by 0, a maximum height of 600 alone gives 32768 by 600.
  if (!width && !height) return std::nullopt;
  return shell::Size{logical_pixels(width.value_or(fallback)), logical_pixels(height.value_or(fallback))};
}

}  // namespace

shell::WindowConfig shell_window_config(const context::WindowConfig& config) {
  shell::WindowConfig window;
  window.label = config.label;
  window.url = config.url;
  window.title = config.title;
  window.size = {logical_pixels(config.width), logical_pixels(config.height)};
  window.min_size = size_limit(config.min_width, config.min_height, 0);
  // A missing maximum on one side leaves that side unlimited.
  window.max_size = size_limit(config.max_width, config.max_height, 1 << 15);
  // A single coordinate is ignored; the position is set only when both are present.
  if (config.x && config.y) window.position = shell::Position{logical_pixels(*config.x), logical_pixels(*config.y)};
  window.centered = config.center ? shell::Centered::Yes : shell::Centered::No;
  window.visibility = config.visible ? shell::Visibility::Shown : shell::Visibility::Hidden;
  window.focus = config.focus ? shell::Focus::Take : shell::Focus::Leave;
  window.resizable = config.resizable ? shell::Resizable::Yes : shell::Resizable::No;
  window.decorations = config.decorations ? shell::Decorations::Yes : shell::Decorations::No;
  return window;
}

}  // namespace zarvi::app
