/*
 * Derives the file-system plugin, the notification plugin's product name, the core-module info and
 * the access check from one context built over the embedded asset table, so that all four follow
 * the same configuration.
 */
#include "e2e/access_selftest_setup.h"

#include <utility>

#include "app/access_check_for.h"
#include "app/plugin_options.h"
#include "context/context.h"
#include "shell/plugins/core_modules.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/process_plugin.h"
#include "shell/plugins/updater_plugin.h"

namespace zarvi::e2e {

Result<void> add_context_access(shell::AppBuilder& builder) {
  const context::Context context = context::app_context(context::embedded_asset_table());
  // The step that can fail comes before the first change to the builder, so an error returns with
  // nothing registered.
  std::unique_ptr<shell::Plugin> fs = ZARVI_TRY(app::fs_plugin_for(context));
  builder.plugin(shell::plugins::dialog_plugin())
      .plugin(std::move(fs))
      .plugin(shell::plugins::updater_plugin())
      .plugin(shell::plugins::process_plugin())
      .plugin(shell::plugins::notification_plugin(context.config.product_name));
  shell::plugins::register_core_modules(builder, app::core_module_info_for(context));
  builder.access_check(app::access_check_for(context));
  return {};
}

}  // namespace zarvi::e2e
