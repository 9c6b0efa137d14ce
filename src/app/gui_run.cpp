/*
 * Assembles the graphical application and starts its event loop. run_gui first claims the single
 * instance and returns at once if the launch was handed over; otherwise it registers plugins,
 * state, menu and handlers on a builder and builds the application. Windows are left out of the
 * shell's own configuration: the setup hook creates them from a copy of the configured list and
 * then feeds in this process's launch arguments. Second launches later take the same argument path
 * through on_second_instance. One window state keeper, possibly null, is shared by its plugin and
 * the setup hook.
 */
#include "app/gui_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "app/access_check_for.h"
#include "app/gui_deep_link.h"
#include "app/gui_invoke_handler.h"
#include "app/gui_launch_args.h"
#include "app/gui_single_instance.h"
#include "app/gui_state.h"
#include "app/gui_tray.h"
#include "app/gui_window_config.h"
#include "app/menu_build.h"
#include "app/menu_event.h"
#include "app/page_recovery.h"
#include "app/presentation.h"
#include "app/plugin_options.h"
#include "base/terminate_handler.h"
#include "context/catalog_asset_provider.h"
#include "desktop_integration/launch_args.h"
#include "platform/known_folders.h"
#include "platform/own_process.h"
#include "platform/window_state.h"
#include "shell/app_builder.h"
#include "shell/plugins/core_modules.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/process_plugin.h"
#include "shell/plugins/updater_plugin.h"

namespace zarvi::app {

namespace {

namespace fs = std::filesystem;
using shell::plugins::WindowStateKeeper;

// Without a config folder (no HOME) the windows simply start with their configured geometry.
std::shared_ptr<WindowStateKeeper> window_state_keeper(const std::string& identifier) {
  Result<fs::path> file = platform::window_state_path(identifier);
  if (!file) {
    std::fprintf(stderr, "[desktop] window state not kept: %s\n", file.error().c_str());
    // The null result switches the whole feature off: run_gui adds no window state plugin, and
    // create_config_windows neither restores nor tracks.
    return nullptr;
  }
  return WindowStateKeeper::create(std::move(*file));
}

// Walks from the "deep-link" settings through "desktop" to "schemes" and gives an empty list if a
// step is absent or of another type. With {"desktop": {"schemes": ["zarvi", 7]}} the result is
// just "zarvi", since the loop skips entries that are not strings.
std::vector<std::string> deep_link_schemes(const context::Context& context) {
  std::vector<std::string> schemes;
  const auto settings = context.config.plugins.find("deep-link");
  if (settings == context.config.plugins.end()) return schemes;
  const nlohmann::json* listed = &settings->second;
  for (const char* key : {"desktop", "schemes"}) {
    // The key has to be checked first: operator[] on a constant nlohmann object must not be asked
    // for an absent key.
    if (!listed->is_object() || !listed->contains(key)) return schemes;
    listed = &(*listed)[key];
  }
  if (!listed->is_array()) return schemes;
  for (const nlohmann::json& scheme : *listed) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

fs::path own_executable() { return platform::own_executable_path().value_or(fs::path()); }

// The lookup's error is dropped without a message, and the data directory is then left unset in
// the shell's configuration.
std::optional<fs::path> webview_data_folder(const std::string& identifier) {
  Result<fs::path> folder = platform::local_app_data_dir(identifier);
  if (!folder) return std::nullopt;
  return *folder;
}

}  // namespace

Result<void> create_config_windows(shell::App& app, const std::vector<context::WindowConfig>& windows,
                                   WindowStateKeeper* window_state) {
  for (const context::WindowConfig& config : windows) {
    if (!config.create) continue;
    shell::WindowConfig window = shell_window_config(config);
    // Restoring edits the configuration, so it must precede create_window; tracking needs the
    // finished window and so follows it.
    if (window_state != nullptr) window_state->restore(window);
    shell::WindowHandlers handlers = presentation_opener_handlers(app);
    handlers.on_web_process_ended = page_recovery_handler();
    const shell::Window created = ZARVI_TRY(app.create_window(std::move(window), std::move(handlers)));
    if (window_state != nullptr) window_state->track(created);
  }
  return {};
}

Result<void> setup_gui(shell::App& app, const std::vector<context::WindowConfig>& windows,
                       WindowStateKeeper* window_state) {
  // The windows come first because handling the arguments also brings the first window forward,
  // which has to exist by then.
  ZARVI_TRY(create_config_windows(app, windows, window_state));
  std::vector<std::string> args = platform::own_command_line();
  // Drops the program path, so {"zarvi", "a.txt"} becomes {"a.txt"}. The check is needed because
  // an empty vector has no first element to erase.
  if (!args.empty()) args.erase(args.begin());
  gui_handle_launch_args(app, args, desktop_integration::process_working_folder());
  return {};
}

Result<shell::Menu> build_initial_menu(shell::App& /*app*/) { return menu_build(MenuData{}); }

void menu_event_shim(shell::App& app, const shell::MenuEvent& event) { menu_on_event(app, event); }

void on_second_instance(shell::App& app, platform::LaunchHandOver launch) {
  // The span only views the strings; the by-value `launch` parameter keeps them alive for the
  // whole call.
  std::span<const std::string> args(launch.args);
  if (!args.empty()) args = args.subspan(1);
  gui_handle_launch_args(app, args, fs::path(launch.working_folder));
}

int run_gui(context::Context context) {
  const std::string identifier = context.config.identifier;

  // Before anything of the window: a second launch hands over and ends here, display or not.
  GuiInstanceClaim instance = claim_gui_instance(
      identifier, platform::LaunchHandOver{.args = platform::own_command_line(),
                                           .working_folder = desktop_integration::process_working_folder().string()},
      on_second_instance);
  if (instance.claimed == InstanceClaimed::HandedOver) return 0;

  // The setup hook creates the windows itself, so that each gets the program's handlers.
  std::vector<context::WindowConfig> windows = context.config.windows;
  // The flags are cleared only after the copy above was taken; in the other order
  // create_config_windows would find `create` false everywhere and open no window.
  for (context::WindowConfig& window : context.config.windows) window.create = false;

  const std::shared_ptr<WindowStateKeeper> window_state = window_state_keeper(identifier);

  Result<std::unique_ptr<shell::Plugin>> fs_plugin = fs_plugin_for(context);
  if (!fs_plugin) base::fatal("error while building Zarvi desktop: " + fs_plugin.error());

  shell::AppBuilder builder;
  shell::plugins::register_core_modules(builder, core_module_info_for(context));
  if (window_state) builder.plugin(shell::plugins::window_state_plugin(window_state));
  builder.plugin(shell::plugins::dialog_plugin());
  builder.plugin(std::move(*fs_plugin));
  // Moves the plugin, and with it the claim on the instance, over to the builder; `instance` holds
  // no plugin afterwards.
  builder.plugin(std::move(instance.plugin));
  builder.plugin(deep_link_plugin({.schemes = deep_link_schemes(context),
                                   .identifier = identifier,
                                   .product_name = context.config.product_name,
                                   .executable = own_executable()}));
  builder.plugin(shell::plugins::updater_plugin());
  builder.plugin(shell::plugins::process_plugin());
  builder.plugin(shell::plugins::notification_plugin(context.config.product_name));
  manage_gui_state(builder);
  builder.manage<GuiTray>(TrayIconSource{.rgba = context.default_window_icon.rgba,
                                         .width = context.default_window_icon.width,
                                         .height = context.default_window_icon.height,
                                         .identifier = identifier});
  builder.menu(build_initial_menu);
  builder.on_menu_event(menu_event_shim);
  builder.access_check(access_check_for(context));
  builder.on_command(gui_invoke_handler);
  // The hook holds a shared reference to the keeper, so the raw pointer given to setup_gui stays
  // valid while the hook runs; it is null when window state is not kept.
  builder.setup([windows = std::move(windows), window_state](shell::App& app) {
    return setup_gui(app, windows, window_state.get());
  });

  shell::AppConfig config{
      .assets = std::make_shared<context::CatalogAssetProvider>(*context.assets),
      .windows = {},
      .data_directory = webview_data_folder(identifier),
      .default_icon = shell::WindowIcon{.rgba = context.default_window_icon.rgba,
                                        .width = context.default_window_icon.width,
                                        .height = context.default_window_icon.height},
      .identifier = identifier,
  };
  Result<std::unique_ptr<shell::App>> app = builder.build(std::move(config));
  if (!app) base::fatal("error while building Zarvi desktop: " + app.error());
  (*app)->run();
}

}  // namespace zarvi::app
