// The "path" module: the known folders, and path text helpers that touch no file.
//   resolve_directory {directory, path?} → the folder (joined with `path`), where `directory` is
//       "appData", "appLocalData", "appConfig", "download", "home" or "temp"
//   basename {path, ext?}, dirname {path}, extname {path}, normalize {path} → text
//   is_absolute {path} → bool
//   join {paths: [...]} → text; resolve {paths: [...]} → the joined path made absolute and normal
#pragma once

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/core_modules.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> path_module(CoreModuleInfo info);

}  // namespace zarvi::shell::plugins
