/*
 * Adds the five built-in modules to an application builder in a fixed order, which is also the
 * order they are initialised in.
 */
#include "shell/plugins/core_modules.h"

#include <utility>

#include "shell/plugins/app_module.h"
#include "shell/plugins/event_module.h"
#include "shell/plugins/path_module.h"
#include "shell/plugins/webview_module.h"
#include "shell/plugins/window_module.h"

namespace zarvi::shell::plugins {

void register_core_modules(AppBuilder& builder, CoreModuleInfo info) {
  // The copy must come before the move in the next call.
  builder.plugin(app_module(info))
      .plugin(path_module(std::move(info)))
      .plugin(window_module())
      .plugin(webview_module())
      .plugin(event_module());
}

}  // namespace zarvi::shell::plugins
