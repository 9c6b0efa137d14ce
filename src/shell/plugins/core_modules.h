// The shell's built-in modules as framework commands: "app", "path", "window", "webview" and
// "event". One call registers them all; their wire shapes are in each module's header.
#pragma once

#include <filesystem>
#include <string>

#include "shell/app_builder.h"

namespace zarvi::shell::plugins {

struct CoreModuleInfo {
  std::string name;        // the product name
  std::string version;     // its version text
  std::string identifier;  // names the application-data folders
};

void register_core_modules(AppBuilder& builder, CoreModuleInfo info);

}  // namespace zarvi::shell::plugins
