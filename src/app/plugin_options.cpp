#include "app/plugin_options.h"

#include <memory>
#include <utility>

#include "app/access_path_scope.h"
#include "platform/known_folders.h"
#include "shell/plugins/fs_plugin.h"

namespace zarvi::app {

Result<context::FsScope> fs_scope_for(const context::Context& context, const platform::EnvironmentLookup& env) {
  context::ScopeFolders folders{
      .app_data = ZARVI_TRY(platform::roaming_app_data_dir(context.config.identifier, env)),
      .download = ZARVI_TRY(platform::downloads_dir(env)),
  };
  return context::FsScope::create(context.access_authority->global_scope("fs"), folders);
}

Result<std::unique_ptr<shell::Plugin>> fs_plugin_for(const context::Context& context,
                                                     const platform::EnvironmentLookup& env) {
  context::FsScope scope = ZARVI_TRY(fs_scope_for(context, env));
  return shell::plugins::fs_plugin({.scope = std::make_shared<const AccessPathScope>(std::move(scope))});
}

shell::plugins::CoreModuleInfo core_module_info_for(const context::Context& context) {
  return {.name = context.config.product_name,
          .version = context.config.version,
          .identifier = context.config.identifier};
}

}  // namespace zarvi::app
