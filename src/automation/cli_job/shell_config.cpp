/*
 * Translates the start-up context into shell settings and builder parts for a job application.
 * Assets and icon are set only when the context has them, and the same holds for the plugin and
 * access check that the factory makes.
 */
#include "automation/cli_job/shell_config.h"

#include <memory>

#include "context/catalog_asset_provider.h"

namespace zarvi::automation::cli_job {

shell::AppConfig job_shell_config(const context::Context& context) {
  shell::AppConfig config;
  config.identifier = context.config.identifier;
  if (context.assets) config.assets = std::make_shared<const context::CatalogAssetProvider>(*context.assets);
  const context::Icon& icon = context.default_window_icon;
  if (!icon.rgba.empty()) {
    config.default_icon = shell::WindowIcon{.rgba = icon.rgba, .width = icon.width, .height = icon.height};
  }
  return config;
}

Result<void> add_job_plugins(shell::AppBuilder& builder, const context::Context& context,
                             const JobPluginsFactory& factory) {
  if (!factory) return {};
  // A factory error returns here, before the builder has received anything.
  JobPlugins plugins = ZARVI_TRY(factory(context));
  if (plugins.fs) builder.plugin(std::move(plugins.fs));
  if (plugins.access_check) builder.access_check(std::move(plugins.access_check));
  return {};
}

}  // namespace zarvi::automation::cli_job
