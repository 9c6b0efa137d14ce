// The "app" module:
//   name, version, identifier, shell_version → text
//   supports_multiple_windows → true
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/core_modules.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> app_module(CoreModuleInfo info);

}  // namespace zarvi::shell::plugins
