// Assembles an application: plugins (initialised in registration order), managed state by type,
// the setup hook, the command handler and the access check of framework commands; build() then
// brings up GTK and WebKit. GTK starts only here, so a process that never builds an application
// (help, version, usage errors, the forward, the tools export) never needs a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/access_check.h"
#include "shell/app.h"
#include "shell/asset_provider.h"
#include "shell/command_handler.h"
#include "shell/plugin.h"
#include "shell/state_registry.h"
#include "shell/window_config.h"

namespace zarvi::shell {

// Straight (not premultiplied) RGBA pixels, row by row; copied when the application is built.
struct WindowIcon {
  std::span<const std::uint8_t> rgba{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// PerWindow: each webview starts a web process of its own. Shared: every webview joins one web
// process that a hidden, never-navigated webview keeps alive, so a short-lived window skips the
// process start. Each webview still gets only its own init scripts.
enum class WebProcesses { PerWindow, Shared };

struct AppConfig {
  // Serves the application origin; without one every page request answers 404.
  std::shared_ptr<const AssetProvider> assets{};
  // Created in this order when the application is built.
  std::vector<WindowConfig> windows{};
  // Where the webviews keep cookies, storage and caches; absent: nothing is written to disk.
  std::optional<std::filesystem::path> data_directory{};
  // Shown by every window that sets no icon of its own.
  std::optional<WindowIcon> default_icon{};
  WebProcesses web_processes = WebProcesses::PerWindow;
  // The application identifier, which names the per-user application-data folders.
  std::string identifier{};
};

using SetupHook = std::move_only_function<Result<void>(App&)>;
// Builds the application menu once the application is built, before its configured windows.
using MenuFunction = std::move_only_function<Result<Menu>(App&)>;

class AppBuilder {
 public:
  AppBuilder() = default;

  // A second plugin with the same name is a programming error (exit 101).
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin);

  // Registers the managed state T, made from `args`; a second T is a programming error.
  template <class T, class... Args>
  AppBuilder& manage(Args&&... args) {
    states_.emplace<T>(std::forward<Args>(args)...);
    return *this;
  }

  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_command(CommandHandler handler);
  AppBuilder& access_check(AccessCheck check);
  AppBuilder& menu(MenuFunction function);
  AppBuilder& on_menu_event(MenuEventHandler handler);

  // Starts GTK (no display is this build's error), the runtime and the webview context,
  // initialises the plugins and creates the configured windows. The thread that calls it becomes
  // the main thread. The builder gives its parts to the application and is empty afterwards.
  [[nodiscard]] Result<std::unique_ptr<App>> build(AppConfig config);

 private:
  StateRegistry states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  CommandHandler command_handler_;
  AccessCheck access_check_;
  MenuFunction menu_;
  MenuEventHandler menu_event_;
};

}  // namespace zarvi::shell
