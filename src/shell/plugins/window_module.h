// The "window" module: queries of a window, never changes. Each takes {label?} (default: the
// calling window); sizes and positions are in logical pixels.
//   title → text; inner_size, outer_size → {width, height}; inner_position, outer_position → {x, y}
//   is_visible, is_focused, is_maximized, is_minimized, is_fullscreen, is_decorated, is_resizable,
//   is_maximizable, is_minimizable, is_closable, is_enabled, is_always_on_top → bool
//   scale_factor → number; theme → "light" | "dark"
//   get_all_windows → [label, …] in creation order
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> window_module();

}  // namespace zarvi::shell::plugins
