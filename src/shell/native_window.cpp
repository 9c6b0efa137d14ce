#include "shell/native_window.h"

#include <unistd.h>

#include <string>

#include "shell/app_origin.h"
#include "shell/console_forwarding.h"
#include "shell/webview_internals.h"

namespace zarvi::shell {

namespace {

void add_script(WebKitUserContentManager* content, std::string_view source, WebKitUserContentInjectedFrames frames,
                const char* const* allow_list) {
  const std::string text(source);
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void on_console_message(WebKitUserContentManager* /*content*/, WebKitJavascriptResult* result, gpointer data) {
  const auto* window = static_cast<const WindowImpl*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(message)) return;
  JSCValue* level = jsc_value_object_get_property_at_index(message, 0);
  JSCValue* text = jsc_value_object_get_property_at_index(message, 1);
  char* level_text = jsc_value_to_string(level);
  char* text_text = jsc_value_to_string(text);
  const std::string line = console_line(window->label, level_text != nullptr ? level_text : "log",
                                        text_text != nullptr ? text_text : "");
  g_free(level_text);
  g_free(text_text);
  g_object_unref(level);
  g_object_unref(text);
  // One write per line: the harness reads these lines while other threads may print too.
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
}

// FIXME: window.open is refused until presentation windows exist.
GtkWidget* on_create_popup(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/, gpointer /*data*/) {
  return nullptr;
}

using LoadFailed = std::function<void(const std::string& reason)>;

gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* error,
                        gpointer data) {
  // A load that a newer navigation replaced did not fail; neither did one handed to a download.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  (*static_cast<const LoadFailed*>(data))(error != nullptr && error->message != nullptr ? error->message
                                                                                     : "unknown error");
  return FALSE;
}

void free_load_failed(gpointer data, GClosure* /*closure*/) { delete static_cast<LoadFailed*>(data); }

gboolean on_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
  static_cast<WindowImpl*>(data)->closed_by = ClosedBy::User;
  return FALSE;
}

void on_destroy(GtkWidget* /*widget*/, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  // The toplevel's own handlers run before GTK takes its children down: the webview is whole here.
  if (window->view != nullptr) release_webview_text_views(window->view);
  if (window->console_handler != 0) {
    g_signal_handler_disconnect(window->content.get(), window->console_handler);
    window->console_handler = 0;
  }
  window->toplevel = nullptr;
  window->view = nullptr;
  // The callback may drop the last owner of `window`: nothing touches it afterwards.
  std::function<void(WindowImpl&)> destroyed = std::move(window->on_destroyed);
  if (destroyed) destroyed(*window);
}

void apply_geometry(GtkWindow* toplevel, const WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  if (config.min_size) {
    geometry.min_width = config.min_size->width;
    geometry.min_height = config.min_size->height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_size) {
    geometry.max_width = config.max_size->width;
    geometry.max_height = config.max_size->height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(toplevel, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

}  // namespace

Result<std::shared_ptr<WindowImpl>> create_native_window(const WindowConfig& config,
                                                         const WebviewEnvironment& environment) {
  auto window = std::make_shared<WindowImpl>();
  window->label = config.label;
  window->webview_id = next_webview_id();
  window->surface = config.surface;
  window->on_destroyed = environment.on_destroyed;
  window->content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = window->content.get();

  const std::string app_pattern = std::string(kAppOrigin) + "/*";
  const char* const app_origin_only[] = {app_pattern.c_str(), nullptr};
  add_script(content, environment.bridge_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, app_origin_only);
  if (environment.console == ConsoleForwarding::On) {
    add_script(content, console_forwarding_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
    const std::string handler(kConsoleMessageHandler);
    webkit_user_content_manager_register_script_message_handler(content, handler.c_str());
    const std::string signal = "script-message-received::" + handler;
    window->console_handler =
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_console_message), window.get());
  }
  for (const std::string& script : config.init_scripts) {
    add_script(content, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  }

  // NOTE: a related webview made here keeps the content manager it is given (unlike a
  // window.open popup, which takes its opener's), so init scripts stay per window.
  GtkWidget* view = GTK_WIDGET(
      environment.process_keeper != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", environment.process_keeper, "user-content-manager",
                         content, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "user-content-manager", content,
                         nullptr));
  if (view == nullptr) return fail("the webview could not be created");
  window->view = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "create", G_CALLBACK(on_create_popup), nullptr);
  if (config.on_load_failed) {
    // The signal owns its copy of the callback: the webview may outlive the window's record.
    g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed), new LoadFailed(config.on_load_failed),
                          free_load_failed, static_cast<GConnectFlags>(0));
  }

  GtkWidget* toplevel =
      config.surface == Surface::Offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->toplevel = toplevel;
  GtkWindow* gtk_window = GTK_WINDOW(toplevel);
  gtk_window_set_title(gtk_window, config.title.c_str());
  if (config.surface == Surface::Offscreen) {
    // An off-screen window takes the size its child asks for.
    gtk_widget_set_size_request(view, config.size.width, config.size.height);
  } else {
    gtk_window_set_default_size(gtk_window, config.size.width, config.size.height);
    apply_geometry(gtk_window, config);
    gtk_window_set_resizable(gtk_window, config.resizable == Resizable::Yes);
    gtk_window_set_decorated(gtk_window, config.decorations == Decorations::Yes);
    if (config.position) {
      gtk_window_move(gtk_window, config.position->x, config.position->y);
    } else if (config.centered == Centered::Yes) {
      gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    }
    if (config.focus == Focus::Leave) gtk_window_set_focus_on_map(gtk_window, FALSE);
  }
  gtk_container_add(GTK_CONTAINER(toplevel), view);
  gtk_widget_show(view);
  g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete_event), window.get());
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), window.get());

  const std::string url = resolve_window_url(config.url);
  webkit_web_view_load_uri(window->view, url.c_str());

  if (config.visibility == Visibility::Shown) {
    gtk_widget_show(toplevel);
    if (config.focus == Focus::Take && config.surface == Surface::Screen) {
      gtk_window_present(gtk_window);
      gtk_widget_grab_focus(view);
    }
  }
  return window;
}

}  // namespace zarvi::shell
