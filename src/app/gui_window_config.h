// The shell's form of a configured window: the keys of the configuration the shell acts on
// (label, page, title, size and limits, place, visibility, focus, resizing, decorations).
#pragma once

#include "context/window_config.h"
#include "shell/window_config.h"

namespace zarvi::app {

[[nodiscard]] shell::WindowConfig shell_window_config(const context::WindowConfig& config);

}  // namespace zarvi::app
