// What the shell's plugins and built-in modules take from the context and the user's folders: the
// file-system scope ("$APPDATA" = the roaming application-data folder, "$DOWNLOAD" = Downloads)
// and the product's name, version and identifier.
#pragma once

#include <memory>

#include "base/result.h"
#include "context/access_fs_scope.h"
#include "context/context.h"
#include "platform/environment.h"
#include "shell/plugin.h"
#include "shell/plugins/core_modules.h"

namespace zarvi::app {

[[nodiscard]] Result<context::FsScope> fs_scope_for(const context::Context& context,
                                                    const platform::EnvironmentLookup& env = platform::process_environment());

// The file-system plugin confined to the context's "fs" scope.
[[nodiscard]] Result<std::unique_ptr<shell::Plugin>> fs_plugin_for(
    const context::Context& context, const platform::EnvironmentLookup& env = platform::process_environment());

[[nodiscard]] shell::plugins::CoreModuleInfo core_module_info_for(const context::Context& context);

}  // namespace zarvi::app
