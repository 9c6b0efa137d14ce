// Creates the GTK window and WebKit webview of one WindowConfig. Private to the shell.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "shell/menu.h"
#include "shell/menu_bar.h"
#include "shell/window.h"
#include "shell/window_config.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

enum class ConsoleForwarding { On, Off };

struct WebviewEnvironment {
  WebKitWebContext* context = nullptr;
  // When set, the new webview joins this webview's web process (and so its context).
  WebKitWebView* process_keeper = nullptr;
  std::string_view bridge_script;  // injected into every frame of the application origin
  std::string_view popup_bridge_script{};  // the same for a popup's document: the fetch route only
  ConsoleForwarding console = ConsoleForwarding::Off;
  std::function<void(WindowImpl&)> on_destroyed;
  // The application menu, given to on-screen windows that show it; null: no menu bar.
  const Menu* menu = nullptr;
  MenuBarActions menu_actions{};
  // For a popup (config.popup_of): the opener's window, whose webview the new one is related to.
  const WindowImpl* opener = nullptr;
  // Makes the script-message route of a window that is not a popup, once its webview exists and
  // before it loads; null: none.
  std::function<std::shared_ptr<ScriptMessageRoute>(const std::shared_ptr<WindowImpl>&)> command_route{};
};

[[nodiscard]] Result<std::shared_ptr<WindowImpl>> create_native_window(const WindowConfig& config, WindowHandlers handlers,
                                                                      const WebviewEnvironment& environment);

// A window with no handlers of the program.
[[nodiscard]] inline Result<std::shared_ptr<WindowImpl>> create_native_window(const WindowConfig& config,
                                                                             const WebviewEnvironment& environment) {
  return create_native_window(config, WindowHandlers{}, environment);
}

}  // namespace zarvi::shell
