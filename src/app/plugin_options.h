// What the shell's plugins and built-in modules take from the context and the user's folders: the
// file-system scope ("$APPDATA" = the roaming application-data folder, "$DOWNLOAD" = Downloads)
// and the product's name, version and identifier.
#pragma once

#include <memory>

#include "app/access_path_scope.h"
#include "base/result.h"
#include "context/access_fs_scope.h"
#include "context/context.h"
#include "platform/environment.h"
#include "shell/plugin.h"
#include "shell/plugins/core_modules.h"

namespace zarvi::app {

[[nodiscard]] Result<context::FsScope> fs_scope_for(const context::Context& context,
                                                    const platform::EnvironmentLookup& env = platform::user_folders_environment());

// The context's "fs" scope as the file-system commands see it; the folders it names are looked up
// at each check, and a folder that cannot be found ("app_data_dir: …", "download_dir: …") refuses
// the path.
[[nodiscard]] std::shared_ptr<const AccessPathScope> fs_path_scope_for(
    const context::Context& context, const platform::EnvironmentLookup& env = platform::user_folders_environment());

// The file-system plugin confined to the context's "fs" scope; the folders it names are looked up
// at each command, so building it needs none of them.
[[nodiscard]] Result<std::unique_ptr<shell::Plugin>> fs_plugin_for(
    const context::Context& context, const platform::EnvironmentLookup& env = platform::user_folders_environment());

[[nodiscard]] shell::plugins::CoreModuleInfo core_module_info_for(const context::Context& context);

}  // namespace zarvi::app
