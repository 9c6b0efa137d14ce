// The inside of App: what the GTK side, the scheme handler and the dispatch share. Private to
// the shell; everything here is touched on the main thread only, except the runtime and the
// exit request.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "shell/access_check.h"
#include "shell/app.h"
#include "shell/app_builder.h"
#include "shell/asset_provider.h"
#include "shell/command_handler.h"
#include "shell/gobject_ref.h"
#include "shell/ipc_token.h"
#include "shell/menu.h"
#include "shell/menu_bar.h"
#include "shell/native_window.h"
#include "shell/parked_answers.h"
#include "shell/plugin.h"
#include "shell/runtime.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

struct App::Impl {
  App* app = nullptr;
  IpcToken token = IpcToken::from_text({});
  std::string bridge_script;
  std::string popup_bridge_script;
  // Raw answers to script-message calls, until their page fetches them.
  ParkedAnswers parked_answers;
  ConsoleForwarding console = ConsoleForwarding::Off;
  std::shared_ptr<const AssetProvider> assets;
  std::string identifier;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  CommandHandler command_handler;
  AccessCheck access_check;
  std::unique_ptr<Runtime> runtime;
  GObjectRef<WebKitWebContext> web_context;
  // With WebProcesses::Shared: the hidden webview every window is related to; else null.
  GObjectRef<WebKitWebView> process_keeper;
  // In creation order; a window leaves when GTK destroys it.
  std::vector<std::shared_ptr<WindowImpl>> windows;
  GMainLoop* loop = nullptr;
  std::optional<Menu> menu;
  MenuEventHandler menu_event;
  // Set once, by the first exit request (from any thread).
  std::mutex exit_mutex;
  std::optional<int> exit_code;

  // The window whose webview is `view`, if it is one of ours and still open.
  [[nodiscard]] WindowImpl* find_window(WebKitWebView* view) const noexcept;
  void on_window_destroyed(WindowImpl& window);
  [[nodiscard]] MenuBarActions menu_actions();
  // Hands one page command to the plugins or the command handler.
  void dispatch(Invocation& call);
};

}  // namespace zarvi::shell
