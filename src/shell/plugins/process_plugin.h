// The process plugin ("plugin:process|…"):
//
//   restart → the application ends, and the same executable starts again with the same arguments.
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> process_plugin();

}  // namespace zarvi::shell::plugins
