#include "app/plugin_options.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "app/access_path_scope.h"
#include "platform/known_folders.h"
#include "shell/plugins/fs_plugin.h"

namespace zarvi::app {

namespace {

// The scope with the user's folders as they are found now. A folder that cannot be found is
// named with the lookup's message.
Result<context::FsScope> scope_with_folders(const context::ScopeLists& lists, std::string_view identifier,
                                            const platform::EnvironmentLookup& env) {
  Result<std::filesystem::path> app_data = platform::roaming_app_data_dir(identifier, env);
  if (!app_data) return fail("app_data_dir: " + app_data.error());
  Result<std::filesystem::path> download = platform::downloads_dir(env);
  if (!download) return fail("download_dir: " + download.error());
  return context::FsScope::create(lists, {.app_data = std::move(*app_data), .download = std::move(*download)});
}

}  // namespace

Result<context::FsScope> fs_scope_for(const context::Context& context, const platform::EnvironmentLookup& env) {
  return scope_with_folders(context.access_authority->global_scope("fs"), context.config.identifier, env);
}

std::shared_ptr<const AccessPathScope> fs_path_scope_for(const context::Context& context,
                                                         const platform::EnvironmentLookup& env) {
  // Looked up when a command asks, not here: a job or a window that never touches these folders
  // runs without them (no HOME, no user database entry).
  return std::make_shared<const AccessPathScope>(
      [lists = context.access_authority->global_scope("fs"), identifier = context.config.identifier, env] {
        return scope_with_folders(lists, identifier, env);
      });
}

Result<std::unique_ptr<shell::Plugin>> fs_plugin_for(const context::Context& context,
                                                     const platform::EnvironmentLookup& env) {
  return shell::plugins::fs_plugin({.scope = fs_path_scope_for(context, env)});
}

shell::plugins::CoreModuleInfo core_module_info_for(const context::Context& context) {
  return {.name = context.config.product_name,
          .version = context.config.version,
          .identifier = context.config.identifier};
}

}  // namespace zarvi::app
