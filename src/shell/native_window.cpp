/*
 * Builds a GTK toplevel with one WebKit webview inside it, connects their signals to the handlers
 * kept in a WindowImpl, and clears that record when the toplevel is destroyed. The signal
 * callbacks mostly get a raw WindowImpl pointer as their data. An ordinary window has its own
 * content manager, filled with scripts before the webview exists, and then gets its message route
 * and its first load, in that order. A popup borrows its opener's content manager and route, and
 * WebKit loads it, so creation stops earlier and the window is shown later by a signal.
 */
#include "shell/native_window.h"

#include <unistd.h>

#include <string>

#include "shell/app_origin.h"
#include "shell/console_forwarding.h"
#include "shell/main_thread.h"
#include "shell/script_message_route.h"
#include "shell/webview_internals.h"

namespace zarvi::shell {

namespace {

// The text is copied because a string_view need not end in a NUL, which WebKit's C call requires.
// A null allow_list means pages of any address. The content manager takes its own reference, so
// the one made here is dropped at once.
void add_script(WebKitUserContentManager* content, std::string_view source, WebKitUserContentInjectedFrames frames,
                const char* const* allow_list) {
  const std::string text(source);
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Expects an array of [level, text] and drops any other shape. With ["warn", "slow"] the level is
// "warn" and the text "slow"; a missing element reads as JavaScript undefined and prints as that
// word.
void on_console_message(WebKitUserContentManager* /*content*/, WebKitJavascriptResult* result, gpointer data) {
  const auto* window = static_cast<const WindowImpl*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(message)) return;
  // Both elements come back as new references and both strings as new allocations, hence the frees
  // below. The message itself belongs to the result and must not be released.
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

// A popup shares its opener's content manager, so its scripts are there for every document of the
// opener too: they act only in a top-level about:blank document opened by an application page.
std::string popup_guarded(std::string_view script) {
  // The raw string is cut in two so that the origin lands inside the JavaScript string literal.
  // The slash after it makes the test match the whole origin, not a longer one that starts with
  // the same characters. Reading the address of an opener from another origin throws, and the
  // catch treats that as a refusal.
  std::string text = R"JS((function () {
  if (window.top !== window || location.href !== "about:blank" || !window.opener) return;
  try { if (String(window.opener.location.href).indexOf(")JS";
  text.append(kAppOrigin);
  text.append(R"JS(/") !== 0) return; } catch (e) { return; }
)JS");
  text.append(script);
  // The line break first keeps a script that ends in a line comment from swallowing the closing
  // brackets.
  text.append("\n})();\n");
  return text;
}

// Unlike add_script, this keeps the creator's reference and returns it: on_destroy needs the same
// pointer to remove the script from the shared manager, and releases it there. No allow list is
// given, since the guard inside the text checks the page itself.
WebKitUserScript* add_popup_script(WebKitUserContentManager* content, std::string_view source) {
  const std::string text = popup_guarded(source);
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  return script;
}

// Answers a page's window.open. Returning null refuses the popup; returning a view hands it to
// WebKit, which loads the address into it. Only a window created as a popup is accepted, because
// WebKit needs a view related to the one that asked.
GtkWidget* on_create_popup(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (!window->alive() || !window->handlers.on_new_window) return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // Starts empty, so a handler that yields no window ends in a refusal.
  std::optional<Window> created;
  run_loop_callback("new-window handler", [&] {
    created = window->handlers.on_new_window(
        NewWindowRequest{.url = uri != nullptr ? uri : "", .popup_of = PopupOf{.opener = window->webview_id}});
  });
  if (!created || !created->exists() || !created->impl()->is_popup) return nullptr;
  return GTK_WIDGET(created->impl()->view);
}

// Shows a popup, which create_native_window leaves hidden. The page's wishes are applied before
// the window appears, so it does not jump afterwards. A size counts only when both sides are
// positive, a position when either coordinate is not zero: 400 by 300 at 0,0 resizes without
// moving, and 400 by 0 keeps the configured size.
void on_ready_to_show(WebKitWebView* view, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (!window->alive()) return;
  GtkWindow* toplevel = GTK_WINDOW(window->toplevel);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(toplevel, geometry.width, geometry.height);
  if (geometry.x != 0 || geometry.y != 0) gtk_window_move(toplevel, geometry.x, geometry.y);
  gtk_widget_show(window->toplevel);
  gtk_window_present(toplevel);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

// A page's own window.close() of its popup.
void on_close_requested(WebKitWebView* /*view*/, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (!window->alive()) return;
  // gtk_window_close acts like the close button of the window frame, so the delete-event handler
  // runs next and then on_destroy. The record is still needed until then.
  window->closed_by = ClosedBy::User;
  gtk_window_close(GTK_WINDOW(window->toplevel));
}

// FALSE leaves the decision to WebKit, which is how an allowed navigation goes on; TRUE means it
// was settled here. Requests for new windows and decisions about responses are not put to the
// handler.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window->handlers.on_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // Deny is the starting value, so a handler that ends without giving an answer blocks the
  // navigation.
  Navigation answer = Navigation::Deny;
  run_loop_callback("navigation handler",
                    [&] { answer = window->handlers.on_navigation(uri != nullptr ? uri : ""); });
  if (answer == Navigation::Allow) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The handler wants a Window, which is made from the weak self pointer; the expiry check comes
// first so that the handle is not built from an empty pointer. A page without a title is reported
// as empty text.
void on_title_changed(WebKitWebView* view, GParamSpec* /*spec*/, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (!window->alive() || !window->handlers.on_title_changed || window->self.expired()) return;
  const char* title = webkit_web_view_get_title(view);
  Window handle(window->self.lock());
  run_loop_callback("title handler", [&] { window->handlers.on_title_changed(handle, title != nullptr ? title : ""); });
}

WebProcessEnd web_process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return WebProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return WebProcessEnd::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return WebProcessEnd::Ended;
  }
  // Reached for a reason that the switch does not name, which then counts as a crash.
  return WebProcessEnd::Crashed;
}

// Only the page's process has ended here: the window and its webview widget are still in place, so
// the handler gets a handle it can act on.
void on_web_process_terminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (!window->alive() || !window->handlers.on_web_process_ended || window->self.expired()) return;
  Window handle(window->self.lock());
  run_loop_callback("web-process handler",
                    [&] { window->handlers.on_web_process_ended(handle, web_process_end(reason)); });
}

using LoadFailed = std::function<void(const std::string& reason)>;

// Here data is the callback itself, not a WindowImpl. Every path returns FALSE, so WebKit still
// shows its own error page. A null error matches neither exception below and is reported with the
// fallback text.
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

// GLib calls this when the signal connection goes away, which ends the life of the copy made at
// connection time.
void free_load_failed(gpointer data, GClosure* /*closure*/) { delete static_cast<LoadFailed*>(data); }

// Runs for a requested close, not when the program destroys the toplevel directly, so this is
// where a close is marked as the user's. FALSE lets GTK go on and destroy the window.
gboolean on_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
  static_cast<WindowImpl*>(data)->closed_by = ClosedBy::User;
  return FALSE;
}

// The order matters: the program hears of the end first, while the record still has its widgets;
// then everything tied to shared objects is undone; the pointers are cleared; and the owner's
// callback comes last.
void on_destroy(GtkWidget* /*widget*/, gpointer data) {
  auto* window = static_cast<WindowImpl*>(data);
  if (window->handlers.on_event) {
    run_loop_callback("window-event handler",
                      [&] { window->handlers.on_event(WindowEvent{.kind = WindowEventKind::Destroyed}); });
  }
  // These scripts sit in the opener's manager, which outlives the popup, so without removal they
  // would pile up with each popup. The unref releases the reference add_popup_script kept. For an
  // ordinary window the list is empty.
  for (WebKitUserScript* script : window->popup_scripts) {
    webkit_user_content_manager_remove_script(window->content.get(), script);
    webkit_user_script_unref(script);
  }
  window->popup_scripts.clear();
  if (window->command_route) {
    // The route belongs to the opener. A popup only takes back its popup_opened call, since
    // detaching would cut off the opener too.
    if (window->is_popup) {
      window->command_route->popup_closed();
    } else {
      window->command_route->detach();
    }
  }
  // The toplevel's own handlers run before GTK takes its children down: the webview is whole here.
  if (window->view != nullptr) release_webview_text_views(window->view);
  // Zero means nothing was connected. The disconnect is needed because a popup can hold the same
  // content manager after this window is gone, and the signal's data is this record.
  if (window->console_handler != 0) {
    g_signal_handler_disconnect(window->content.get(), window->console_handler);
    window->console_handler = 0;
  }
  // Cleared before the callback, so that code it reaches finds a null view and not a widget being
  // destroyed.
  window->toplevel = nullptr;
  window->view = nullptr;
  // The callback may drop the last owner of `window`: nothing touches it afterwards.
  std::function<void(WindowImpl&)> destroyed = std::move(window->on_destroyed);
  // Called through a local: a function stored in the record would be destroyed while running if
  // the record went.
  if (destroyed) destroyed(*window);
}

// The mask tells GTK which fields to read, so one limit can be set without the other. With only a
// minimum of 400 by 300, the maximum stays zero in the struct and is ignored.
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

// Fails when a popup's opener is gone or no webview could be made. The signals hold only a raw
// pointer, so the caller has to keep the returned record while the toplevel lives. For a popup,
// the configured address and visibility are not used.
Result<std::shared_ptr<WindowImpl>> create_native_window(const WindowConfig& config, WindowHandlers handlers,
                                                         const WebviewEnvironment& environment) {
  const bool popup = config.popup_of.has_value();
  if (popup && (environment.opener == nullptr || !environment.opener->alive())) {
    return fail("the window that asked for the popup is gone");
  }
  auto window = std::make_shared<WindowImpl>();
  // A weak pointer, so the record does not keep itself alive; callbacks that start from the raw
  // pointer use it to reach shared ownership.
  window->self = window;
  window->label = config.label;
  window->webview_id = next_webview_id();
  window->surface = config.surface;
  window->on_destroyed = environment.on_destroyed;
  // The parameter is moved from here on; later code must read window->handlers.
  window->handlers = std::move(handlers);
  window->is_popup = popup;
  window->content = popup ? environment.opener->content
                          : GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = window->content.get();
  GtkWidget* view = nullptr;
  if (popup) {
    // WebKit gives a popup its opener's content manager whatever it is handed, and loads the
    // page's address itself: the scripts go to the opener's manager, guarded, until the popup goes.
    window->popup_scripts.push_back(add_popup_script(content, environment.popup_bridge_script));
    for (const std::string& script : config.init_scripts) {
      window->popup_scripts.push_back(add_popup_script(content, script));
    }
    // The relation to the opener puts both pages in one web process, as WebKit expects of a view
    // returned from its "create" signal.
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", environment.opener->view, nullptr));
  }

  // The pattern covers every path under the origin. The list must end in a null pointer, and the
  // string has to stay alive while the list points into it.
  const std::string app_pattern = std::string(kAppOrigin) + "/*";
  const char* const app_origin_only[] = {app_pattern.c_str(), nullptr};
  if (!popup) add_script(content, environment.bridge_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, app_origin_only);
  // Console forwarding covers frames of any origin. A popup is left out because it shares the
  // opener's manager: a second connection there would print each message twice.
  if (!popup && environment.console == ConsoleForwarding::On) {
    add_script(content, console_forwarding_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
    const std::string handler(kConsoleMessageHandler);
    webkit_user_content_manager_register_script_message_handler(content, handler.c_str());
    // The part after the colons limits the signal to one handler, so it must equal the registered
    // name.
    const std::string signal = "script-message-received::" + handler;
    window->console_handler =
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_console_message), window.get());
  }
  if (!popup) {
    // Scripts run in the order they were added, so these come after the bridge and can use it.
    // They run in the top frame only, whatever its origin.
    for (const std::string& script : config.init_scripts) {
      add_script(content, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
    }
  }

  // NOTE: a related webview made here keeps the content manager it is given (unlike a
  // window.open popup, which takes its opener's), so init scripts stay per window.
  if (view == nullptr) {
    view = GTK_WIDGET(
      environment.process_keeper != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", environment.process_keeper, "user-content-manager",
                         content, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context, "user-content-manager", content,
                         nullptr));
  }
  if (view == nullptr) return fail("the webview could not be created");
  window->view = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  // With a new-window handler that handler alone decides, user gesture or not; without one,
  // nothing opens anyway.
  webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                window->handlers.on_new_window ? TRUE : FALSE);
  // Connected before the first load, so the window's own start address is also put to the
  // navigation handler; one that refuses everything would leave the window blank.
  g_signal_connect(view, "create", G_CALLBACK(on_create_popup), window.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window.get());
  if (popup) {
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), window.get());
    g_signal_connect(view, "close", G_CALLBACK(on_close_requested), window.get());
  }
  if (config.on_load_failed) {
    // The signal owns its copy of the callback: the webview may outlive the window's record.
    g_signal_connect_data(view, "load-failed", G_CALLBACK(on_load_failed), new LoadFailed(config.on_load_failed),
                          free_load_failed, static_cast<GConnectFlags>(0));
  }

  // An off-screen window is drawn to memory, so the size limits, position, decorations and focus
  // settings below apply to on-screen windows only.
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
    // Keeps the window from taking the keyboard when it first appears.
    if (config.focus == Focus::Leave) gtk_window_set_focus_on_map(gtk_window, FALSE);
  }
  if (config.surface == Surface::Screen) {
    window->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Packed from the end, the view fills the lower part of the box and leaves the top free for a
    // menu bar.
    gtk_box_pack_end(GTK_BOX(window->box), view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel), window->box);
    gtk_widget_show(window->box);
    if (environment.menu != nullptr && config.menu_bar == MenuBar::App && !popup) {
      install_menu_bar(window, *environment.menu, environment.menu_actions);
    }
  } else {
    gtk_container_add(GTK_CONTAINER(toplevel), view);
  }
  // Showing the view inside a hidden toplevel displays nothing yet, but the window will then
  // appear complete.
  gtk_widget_show(view);
  g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete_event), window.get());
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), window.get());

  // A popup is loaded by WebKit and shown when its page is ready to be (on_ready_to_show).
  if (popup) {
    // From here until the popup's page is gone, a message to the opener's handler could be the
    // popup's. Its page runs only once WebKit has this webview, after this returns.
    window->command_route = environment.opener->command_route;
    // Balanced by popup_closed in on_destroy.
    if (window->command_route) window->command_route->popup_opened();
    return window;
  }
  // Made before the load, so that the page's first message already finds its route.
  if (environment.command_route) window->command_route = environment.command_route(window);
  const std::string url = resolve_window_url(config.url);
  webkit_web_view_load_uri(window->view, url.c_str());

  // A hidden window has still started loading its page. Raising and focusing come after the show,
  // and make sense only on a screen.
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
