// The GTK side of one window: the toplevel, its webview and the webview's content manager.
// Private to the shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gobject_ref.h"
#include "shell/webview_id.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace zarvi::shell {

enum class ClosedBy { User, Program };

class ScriptMessageRoute;

struct WindowImpl {
  std::string label;
  WebviewId webview_id{};
  Surface surface = Surface::Screen;
  // Owned by GTK; null once the window is destroyed.
  GtkWidget* toplevel = nullptr;
  WebKitWebView* view = nullptr;
  GObjectRef<WebKitUserContentManager> content;
  ClosedBy closed_by = ClosedBy::Program;
  gulong console_handler = 0;
  // Called once when GTK has destroyed the window.
  std::function<void(WindowImpl&)> on_destroyed;
  WindowHandlers handlers;
  // Holds the webview and, above it, the menu bar (on-screen windows only).
  GtkWidget* box = nullptr;
  GtkWidget* menu_bar = nullptr;
  GObjectRef<GtkAccelGroup> accelerators;
  // A popup's scripts, which live in its opener's content manager until the popup goes.
  std::vector<WebKitUserScript*> popup_scripts;
  bool is_popup = false;
  // Where the page's JSON calls arrive; a popup holds its opener's. Null: the fetch route only.
  std::shared_ptr<ScriptMessageRoute> command_route;
  std::weak_ptr<WindowImpl> self;

  [[nodiscard]] bool alive() const noexcept { return toplevel != nullptr; }
};

}  // namespace zarvi::shell
