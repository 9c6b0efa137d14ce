/*
 * Answers questions about a window by asking GTK and GDK at the moment of the call. The window
 * list needs no target and is settled first; any other command finds its window, then goes through
 * `query`. There an empty optional means an unknown command, which is left unanswered with
 * `Handled::No`, while a filled one carries the value or the error that the responder sends.
 */
#include "shell/plugins/window_module.h"

#include <gtk/gtk.h>

#include <string>

#include "shell/app.h"
#include "shell/window_impl.h"

namespace zarvi::shell::plugins {

namespace {

using nlohmann::json;

// An absent label falls back to the caller's own window, so a page can ask about itself without
// knowing its label. A label that cannot be read returns its own error here.
Result<Window> target_window(App& app, const Invocation& call) {
  const base::Args args = call.args();
  const std::string label =
      ZARVI_TRY(args.get<std::optional<std::string>>("label")).value_or(call.caller().window_label);
  std::optional<Window> window = app.window(label);
  // A handle can outlast its native window, and `query` uses the toplevel without a further check,
  // so a closed window counts as not found.
  if (!window || !window->impl()->alive()) return fail("window not found");
  return *window;
}

// A toplevel has no GdkWindow before it is realized; each flag then reads false. The state is a
// bit mask: a window that is maximized and focused, tested for ICONIFIED, gives 0 and so false.
bool has_state(GtkWidget* toplevel, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  return gdk != nullptr && (gdk_window_get_state(gdk) & state) != 0;
}

// The outer optional says whether the command is known, the inner Result whether it succeeded. A
// command added here needs its name in `kQueries` too.
std::optional<Result<json>> query(const Window& window, std::string_view command) {
  GtkWidget* toplevel = window.impl()->toplevel;
  GtkWindow* gtk_window = GTK_WINDOW(toplevel);
  if (command == "title") {
    auto title = window.title();
    if (!title) return fail(title.error());
    return json(*title);
  }
  if (command == "inner_size") {
    auto size = window.size();
    if (!size) return fail(size.error());
    return json{{"width", size->width}, {"height", size->height}};
  }
  if (command == "outer_size") {
    GdkWindow* gdk = gtk_widget_get_window(toplevel);
    // Without a GdkWindow there is no frame to measure, so the answer is 0 by 0, not an error.
    if (gdk == nullptr) return json{{"width", 0}, {"height", 0}};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return json{{"width", frame.width}, {"height", frame.height}};
  }
  if (command == "inner_position" || command == "outer_position") {
    auto position = window.position();
    if (!position) return fail(position.error());
    return json{{"x", position->x}, {"y", position->y}};
  }
  // gboolean is an int: without the cast the page would get the number 1 instead of true.
  if (command == "is_visible") return json(static_cast<bool>(gtk_widget_get_visible(toplevel)));
  if (command == "is_focused") return json(static_cast<bool>(gtk_window_is_active(gtk_window)));
  if (command == "is_maximized") return json(static_cast<bool>(gtk_window_is_maximized(gtk_window)));
  if (command == "is_minimized") return json(has_state(toplevel, GDK_WINDOW_STATE_ICONIFIED));
  if (command == "is_fullscreen") return json(has_state(toplevel, GDK_WINDOW_STATE_FULLSCREEN));
  if (command == "is_always_on_top") return json(has_state(toplevel, GDK_WINDOW_STATE_ABOVE));
  if (command == "is_decorated") return json(static_cast<bool>(gtk_window_get_decorated(gtk_window)));
  // GTK 3 has no separate switch for maximizing, so both questions read the resizable flag.
  if (command == "is_resizable" || command == "is_maximizable") {
    return json(static_cast<bool>(gtk_window_get_resizable(gtk_window)));
  }
  if (command == "is_closable") return json(static_cast<bool>(gtk_window_get_deletable(gtk_window)));
  // GTK offers no switch against iconifying a window.
  if (command == "is_minimizable") return json(true);
  if (command == "is_enabled") return json(static_cast<bool>(gtk_widget_get_sensitive(toplevel)));
  if (command == "scale_factor") return json(static_cast<double>(gtk_widget_get_scale_factor(toplevel)));
  if (command == "theme") {
    gboolean dark = FALSE;
    // This setting belongs to the whole application, so the answer does not depend on the window
    // asked about.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  }
  return std::nullopt;
}

class WindowModule final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }

  Handled invoke(App& app, std::string_view command, Invocation& call) override {
    if (command == "get_all_windows") {
      json labels = json::array();
      for (const Window& window : app.windows()) labels.push_back(window.label());
      call.responder().resolve(labels);
      return Handled::Yes;
    }
    const Result<Window> window = target_window(app, call);
    if (!window) {
      // Only a known command owes an answer; the rest is "not found".
      if (!query_names_contain(command)) return Handled::No;
      call.responder().reject(window.error());
      return Handled::Yes;
    }
    std::optional<Result<json>> answer = query(*window, command);
    if (!answer) return Handled::No;
    call.responder().respond(std::move(*answer));
    return Handled::Yes;
  }

 private:
  // Used only when there is no window to run `query` on. A query missing from this list would
  // still work on an open window, but for a missing one it would be reported as an unknown
  // command.
  static bool query_names_contain(std::string_view command) {
    static constexpr std::string_view kQueries[] = {
        "title", "inner_size", "outer_size", "inner_position", "outer_position", "is_visible", "is_focused",
        "is_maximized", "is_minimized", "is_fullscreen", "is_always_on_top", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_enabled", "scale_factor", "theme"};
    for (const std::string_view query : kQueries) {
      if (query == command) return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> window_module() { return std::make_unique<WindowModule>(); }

}  // namespace zarvi::shell::plugins
