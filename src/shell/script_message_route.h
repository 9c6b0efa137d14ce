// The script-message route of command calls for one window the shell made: the window's own
// content manager takes the messages that the bridge posts, so each is known to come from that
// window's webview. A popup opened by its page shares the content manager (WebKit hands a
// window.open popup its opener's, whatever it is given) and so would pass as the opener: from
// the moment a popup opens until its page is gone, the handler runs nothing and sends each call
// back to the bridge, which then uses the fetch route, where the request names its webview.
// Private to the shell; main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app.h"
#include "shell/window_impl.h"

namespace zarvi::shell {

class ScriptMessageRoute {
 public:
  // Registers the handler on `window`'s content manager. Call before its webview loads a page.
  [[nodiscard]] static std::shared_ptr<ScriptMessageRoute> attach(App::Impl& app,
                                                                  const std::shared_ptr<WindowImpl>& window);
  ~ScriptMessageRoute();
  ScriptMessageRoute(const ScriptMessageRoute&) = delete;
  ScriptMessageRoute& operator=(const ScriptMessageRoute&) = delete;

  // A popup that shares the content manager was made; no command is taken until it is gone.
  void popup_opened() noexcept;
  // That popup was destroyed. Its page may have posted just before: commands are taken again
  // only once the web process has answered a script run after the popup's page was closed.
  void popup_closed();
  // The window is being destroyed: no more messages reach it.
  void detach() noexcept;

  [[nodiscard]] bool takes_commands() const noexcept { return popups_open_ == 0 && handler_ != 0; }

 private:
  ScriptMessageRoute(App::Impl& app, const std::shared_ptr<WindowImpl>& window) noexcept;
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void take(JSCValue* message, WebKitScriptMessageReply* reply);

  App::Impl& app_;
  std::weak_ptr<WindowImpl> window_;
  GObjectRef<WebKitUserContentManager> content_;
  gulong handler_ = 0;
  gulong load_handler_ = 0;
  int popups_open_ = 0;
  std::weak_ptr<ScriptMessageRoute> self_;
};

}  // namespace zarvi::shell
