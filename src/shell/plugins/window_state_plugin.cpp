#include "shell/plugins/window_state_plugin.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_placement.h"
#include "platform/window_state.h"
#include "shell/main_thread.h"
#include "shell/window_impl.h"

namespace zarvi::shell::plugins {

namespace {

// Moving or resizing sends a burst of configure events; one write after the burst is enough.
constexpr guint kSaveDelayMs = 300;

struct WorkAreas {
  std::vector<platform::ScreenRect> areas;
  std::size_t primary = 0;
};

// The work areas of the default display's monitors now (none without a display).
WorkAreas monitor_work_areas() {
  WorkAreas found;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return found;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    if (monitor == primary) found.primary = found.areas.size();
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    found.areas.push_back({.x = area.x, .y = area.y, .width = area.width, .height = area.height});
  }
  return found;
}

}  // namespace

namespace {

// What the GTK signal handlers of one window hold. Freed with the toplevel.
struct Followed {
  WindowStateKeeper::Impl* keeper;
  std::weak_ptr<WindowImpl> window;
  std::string label;
};

}  // namespace

struct WindowStateKeeper::Impl {
  std::filesystem::path file;
  platform::WindowStates states;  // the file's records, updated as windows change
  std::vector<std::weak_ptr<WindowImpl>> windows;
  guint pending_save = 0;

  // Takes the window's current geometry into `states`. While maximized, only the flag changes:
  // the size to give back on un-maximizing is the one from before.
  void record(const std::string& label, GtkWindow* window) {
    platform::WindowState& state = states[label];
    // GDK's state is current inside the state and configure handlers; GtkWindow's is not yet.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const bool maximized = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.maximized = maximized;
    if (maximized) return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    if (width > 0 && height > 0) {
      state.width = static_cast<std::uint32_t>(width);
      state.height = static_cast<std::uint32_t>(height);
    }
    gtk_window_get_position(window, &state.x, &state.y);
  }

  void record_all() {
    for (const std::weak_ptr<WindowImpl>& weak : windows) {
      const std::shared_ptr<WindowImpl> window = weak.lock();
      if (window && window->alive()) record(window->label, GTK_WINDOW(window->toplevel));
    }
  }

  void write() {
    if (pending_save != 0) {
      g_source_remove(pending_save);
      pending_save = 0;
    }
    if (const Result<void> saved = platform::save_window_states(file, states); !saved) {
      std::fprintf(stderr, "[desktop] could not save the window state: %s\n", saved.error().c_str());
    }
  }

  void schedule_write() {
    if (pending_save != 0) return;
    pending_save = g_timeout_add(kSaveDelayMs, [](gpointer data) -> gboolean {
      auto* self = static_cast<Impl*>(data);
      self->pending_save = 0;
      run_loop_callback("window-state timer", [self] { self->write(); });
      return G_SOURCE_REMOVE;
    }, this);
  }
};

WindowStateKeeper::WindowStateKeeper(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

WindowStateKeeper::~WindowStateKeeper() {
  if (impl_->pending_save != 0) g_source_remove(impl_->pending_save);
}

std::shared_ptr<WindowStateKeeper> WindowStateKeeper::create(std::filesystem::path file) {
  auto impl = std::make_unique<Impl>();
  impl->states = platform::load_window_states(file);
  impl->file = std::move(file);
  return std::shared_ptr<WindowStateKeeper>(new WindowStateKeeper(std::move(impl)));
}

void WindowStateKeeper::restore(WindowConfig& config) const {
  const auto saved = impl_->states.find(config.label);
  if (saved == impl_->states.end()) return;
  const platform::WindowState& state = saved->second;
  // The file may come from other screens, or be anything at all: open where it can be seen.
  const auto [work_areas, primary] = monitor_work_areas();
  const platform::ScreenRect placed = platform::place_restored_window(
      {.x = state.x, .y = state.y, .width = state.width, .height = state.height}, work_areas, primary);
  // Within int range: a saved extent is at most 2^31-1 and a placed one at most a work area's.
  config.size = {static_cast<int>(placed.width), static_cast<int>(placed.height)};
  config.position = Position{static_cast<int>(placed.x), static_cast<int>(placed.y)};
  config.centered = Centered::No;
}

void WindowStateKeeper::track(const Window& window) {
  const std::shared_ptr<WindowImpl>& native = window.impl();
  if (!native->alive() || native->surface != Surface::Screen) return;
  GtkWidget* toplevel = native->toplevel;
  if (const auto saved = impl_->states.find(native->label);
      saved != impl_->states.end() && saved->second.maximized) {
    gtk_window_maximize(GTK_WINDOW(toplevel));
  }
  impl_->windows.push_back(native);

  auto* followed = new Followed{.keeper = impl_.get(), .window = native, .label = native->label};
  // A move or state change is written a moment later; a window that closes is written at once.
  static constexpr auto follow = [](GtkWidget* widget, gpointer data, bool closing) -> gboolean {
    auto* f = static_cast<Followed*>(data);
    run_loop_callback("window-state handler", [&] {
      f->keeper->record(f->label, GTK_WINDOW(widget));
      closing ? f->keeper->write() : f->keeper->schedule_write();
    });
    return FALSE;
  };
  const auto on_change = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
    return follow(widget, data, false);
  };
  const auto on_delete = +[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
    return follow(widget, data, true);
  };
  g_signal_connect(toplevel, "configure-event", G_CALLBACK(on_change), followed);
  g_signal_connect(toplevel, "window-state-event", G_CALLBACK(on_change), followed);
  g_signal_connect(toplevel, "delete-event", G_CALLBACK(on_delete), followed);
  g_object_set_data_full(G_OBJECT(toplevel), "zarvi-window-state", followed,
                         [](gpointer data) { delete static_cast<Followed*>(data); });
}

void WindowStateKeeper::save_all() {
  impl_->record_all();
  impl_->write();
}

namespace {

class WindowStatePlugin : public Plugin {
 public:
  explicit WindowStatePlugin(std::shared_ptr<WindowStateKeeper> keeper) : keeper_(std::move(keeper)) {}

  std::string_view name() const override { return "window-state"; }

  void on_run_event(App& /*app*/, const RunEvent& event) override {
    if (event.kind == RunEventKind::Exit) keeper_->save_all();
  }

 private:
  std::shared_ptr<WindowStateKeeper> keeper_;
};

}  // namespace

std::unique_ptr<Plugin> window_state_plugin(std::shared_ptr<WindowStateKeeper> keeper) {
  return std::make_unique<WindowStatePlugin>(std::move(keeper));
}

}  // namespace zarvi::shell::plugins
