/*
 * Runs a built application on the main thread: it opens and lists windows, installs the menu bar,
 * drives the GLib loop and ends the process. Windows sit in one list in creation order;
 * create_window() appends to it and the destroy callback removes from it, which may itself request
 * the exit. An exit request stores its code under a mutex and posts a quit to the loop, and run()
 * reads the code once the loop has returned. The callbacks given to windows hold a bare pointer to
 * Impl, so Impl has to outlive them.
 */
#include "shell/app.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/terminate_handler.h"
#include "platform/known_folders.h"
#include "shell/app_impl.h"
#include "shell/command_router.h"
#include "shell/main_thread.h"
#include "shell/script_message_route.h"

namespace zarvi::shell {

namespace {

void require_main_thread() {
  // The window list has no lock, so the public methods that touch it call this first.
  if (!on_main_thread()) base::fatal("zarvi: application windows and the event loop belong to the main thread");
}

void report_run_event(App& app, App::Impl& impl, const RunEvent& event, const RunEventHandler& handler) {
  // Plugins see an event before the application's handler does, in the order they were registered.
  for (const std::unique_ptr<Plugin>& plugin : impl.plugins) plugin->on_run_event(app, event);
  if (handler) handler(app, event);
}

}  // namespace

App::App(StateRegistry states, std::unique_ptr<Impl> impl) noexcept
    : states_(std::move(states)), impl_(std::move(impl)) {
  // Impl is made before the App, so its back pointer can be set only here; the menu actions,
  // dispatch() and on_window_destroyed() all go through it.
  impl_->app = this;
}

App::~App() {
  // Only a failed build gets here (a running application ends in run()). GTK keeps its windows
  // until they are destroyed, and their handlers point into this object.
  std::vector<std::shared_ptr<WindowImpl>> open = std::move(impl_->windows);
  // A moved-from vector is not guaranteed to be empty. With the list cleared, a destroy callback
  // set off below finds nothing to erase, while `open` keeps each WindowImpl alive and does not
  // change under the loop.
  impl_->windows.clear();
  for (const std::shared_ptr<WindowImpl>& w : open) {
    if (w->alive()) gtk_widget_destroy(w->toplevel);
  }
}

Result<Window> App::create_window(WindowConfig config, WindowHandlers handlers) {
  require_main_thread();
  if (config.label.empty()) return fail("a window needs a label");
  if (window(config.label)) return fail("a window labelled `" + config.label + "` already exists");
  const WindowImpl* opener = nullptr;
  if (config.popup_of) {
    for (const std::shared_ptr<WindowImpl>& w : impl_->windows) {
      // The opener is matched by webview id, not by label. If it has closed in the meantime,
      // `opener` stays null and creation still goes ahead.
      if (w->webview_id == config.popup_of->opener && w->alive()) opener = w.get();
    }
  }
  // The callbacks capture the Impl pointer rather than `this`. `menu` points into Impl's own
  // optional and is null while no menu has been set.
  const WebviewEnvironment environment{
      .context = impl_->web_context.get(),
      .process_keeper = impl_->process_keeper.get(),
      .bridge_script = impl_->bridge_script,
      .popup_bridge_script = impl_->popup_bridge_script,
      .console = impl_->console,
      .on_destroyed = [impl = impl_.get()](WindowImpl& window) { impl->on_window_destroyed(window); },
      .menu = impl_->menu ? &*impl_->menu : nullptr,
      .menu_actions = impl_->menu_actions(),
      .opener = opener,
      .command_route = [impl = impl_.get()](const std::shared_ptr<WindowImpl>& window) {
        return ScriptMessageRoute::attach(*impl, window);
      },
  };
  // An error returns from here, before the list is touched, so a failed creation leaves no entry
  // behind and its label stays free.
  std::shared_ptr<WindowImpl> created = ZARVI_TRY(create_native_window(config, std::move(handlers), environment));
  impl_->windows.push_back(created);
  return Window(std::move(created));
}

std::optional<Window> App::window(std::string_view label) const {
  require_main_thread();
  for (const std::shared_ptr<WindowImpl>& w : impl_->windows) {
    if (w->label == label) return Window(w);
  }
  return std::nullopt;
}

std::vector<Window> App::windows() const {
  require_main_thread();
  std::vector<Window> all;
  all.reserve(impl_->windows.size());
  for (const std::shared_ptr<WindowImpl>& w : impl_->windows) all.emplace_back(w);
  return all;
}

std::optional<Window> App::first_window() const {
  require_main_thread();
  if (impl_->windows.empty()) return std::nullopt;
  // The oldest window still listed: once the first one is destroyed, the second takes its place.
  return Window(impl_->windows.front());
}

Result<void> App::set_menu(Menu menu) {
  require_main_thread();
  // This check has to come before the assignment, since that is what keeps the old menu in place
  // on an error.
  ZARVI_TRY(check_menu(menu));
  impl_->menu = std::move(menu);
  const MenuBarActions actions = impl_->menu_actions();
  for (const std::shared_ptr<WindowImpl>& w : impl_->windows) {
    // Windows that show no menu bar are passed over; the new menu does not give them one.
    if (w->menu_bar != nullptr) install_menu_bar(w, *impl_->menu, actions);
  }
  return {};
}

void App::spawn(Task task) { impl_->runtime->spawn(std::move(task)); }

void App::spawn_blocking(Task task) { impl_->runtime->spawn_blocking(std::move(task)); }

Runtime& App::runtime() const noexcept { return *impl_->runtime; }

Result<std::filesystem::path> App::local_app_data_dir() const {
  if (impl_->identifier.empty()) return fail("the application has no identifier");
  return platform::local_app_data_dir(impl_->identifier);
}

Result<std::filesystem::path> App::app_data_dir() const {
  if (impl_->identifier.empty()) return fail("the application has no identifier");
  return platform::roaming_app_data_dir(impl_->identifier);
}

// The qualifier is needed: inside the class, the plain name would find this member and not the
// free function.
void App::post_to_main(Task task) { shell::post_to_main(std::move(task)); }

void App::exit(int code) {
  {
    std::lock_guard lock(impl_->exit_mutex);
    // The first code stands: after exit(3), a later exit(0) returns here and posts nothing.
    if (impl_->exit_code) return;
    impl_->exit_code = code;
  }
  // Quit from inside the loop: a quit that came before g_main_loop_run would be lost. Before
  // run() the flag alone ends the run.
  shell::post_to_main([impl = impl_.get()] {
    // `loop` is read on the main thread, where run() also sets it, so it needs no lock.
    if (impl->loop != nullptr) g_main_loop_quit(impl->loop);
  });
}

void App::run(RunEventHandler handler) {
  require_main_thread();
  if (impl_->setup) {
    // Moving the hook into this block frees it, and whatever it captured, before Ready is
    // reported.
    SetupHook setup = std::move(impl_->setup);
    const Result<void> done = setup(*this);
    if (!done) base::fatal("Failed to setup app: error encountered during setup hook: " + done.error());
  }
  report_run_event(*this, *impl_, {.kind = RunEventKind::Ready}, handler);
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  // The lock is needed because exit() may write the code from another thread. If the setup hook or
  // a Ready handler calls exit(2), the check below skips the loop and the process ends with 2.
  const auto requested = [this] {
    std::lock_guard lock(impl_->exit_mutex);
    return impl_->exit_code;
  };
  // The loop ends only through exit(), which sets the code first.
  if (!requested()) g_main_loop_run(impl_->loop);
  const int code = requested().value_or(0);
  // The loop has already stopped, so a task posted to the main thread from an Exit handler is not
  // run by it.
  report_run_event(*this, *impl_, {.kind = RunEventKind::Exit, .exit_code = code}, handler);
  // Only the output streams: fflush(nullptr) would also wait for the lock of stdin, which a
  // thread blocked in a read holds.
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached runtime threads may still be inside tasks: end without running destructors.
  std::_Exit(code);
}

WindowImpl* App::Impl::find_window(WebKitWebView* view) const noexcept {
  for (const std::shared_ptr<WindowImpl>& w : windows) {
    // The alive() test keeps a destroyed window that is still listed from being returned for its
    // view.
    if (w->view == view && w->alive()) return w.get();
  }
  return nullptr;
}

void App::Impl::on_window_destroyed(WindowImpl& window) {
  const ClosedBy closed_by = window.closed_by;
  // Answers are parked per webview, and the page that would have fetched these is gone.
  parked_answers.drop(window.webview_id);
  // Keep the window alive until this function is done with it.
  std::shared_ptr<WindowImpl> keep;
  std::erase_if(windows, [&](const std::shared_ptr<WindowImpl>& w) {
    if (w.get() != &window) return false;
    keep = w;
    return true;
  });
  // Only a close by the user can end the application here. With two windows open, closing one
  // leaves the list at one entry and the loop goes on; a last window closed in another way leaves
  // the application running without windows.
  if (closed_by == ClosedBy::User && windows.empty()) app->exit(0);
}

MenuBarActions App::Impl::menu_actions() {
  return MenuBarActions{
      .on_item = [this](const std::string& id) {
        // The handler is looked up at the click, and without one the click does nothing.
        if (menu_event) menu_event(*app, MenuEvent{.id = id});
      },
      .on_quit = [this] { app->exit(0); },
  };
}

void App::Impl::dispatch(Invocation& call) {
  // The plugin list holds unique_ptr and cannot be copied, so the routes refer to Impl's own list
  // and must not outlive it.
  const CommandRoutes routes{.handler = command_handler, .access_check = access_check, .plugins = plugins};
  route_command(*app, routes, call);
}

}  // namespace zarvi::shell
