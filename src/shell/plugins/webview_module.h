// The "webview" module. Each window holds one webview with the window's label.
//   get_all_webviews → [{label, windowLabel}, …]
//   webview_size {label?} → {width, height}; webview_position {label?} → {x, y} (within its window)
//   set_webview_zoom {label?, value} → null; value is the zoom factor (1 = 100 %), 0.1 … 10
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> webview_module();

}  // namespace zarvi::shell::plugins
