// A built application: its managed state, its windows (by label, in creation order), its
// runtime, and the event loop on the main thread. Made by AppBuilder::build; lives until the
// process ends (run() never returns).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/run_event.h"
#include "shell/menu.h"
#include "shell/runtime.h"
#include "shell/state_registry.h"
#include "shell/task.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace zarvi::shell {

class App;
class AppBuilder;

using RunEventHandler = std::function<void(App&, const RunEvent&)>;

// A click on a menu item that carries an id.
struct MenuEvent {
  std::string id;
};
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

class App {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Managed state, from any thread. state<T>() of a type never registered stops the process
  // (exit 101) with "state not managed for the type T"; try_state<T>() gives null instead.
  template <class T>
  [[nodiscard]] T& state() const {
    return states_.get<T>();
  }
  template <class T>
  [[nodiscard]] T* try_state() const noexcept {
    return states_.find<T>();
  }

  // Windows, on the main thread. A label already in use is an error.
  [[nodiscard]] Result<Window> create_window(WindowConfig config, WindowHandlers handlers = {});
  [[nodiscard]] std::optional<Window> window(std::string_view label) const;
  [[nodiscard]] std::vector<Window> windows() const;
  [[nodiscard]] std::optional<Window> first_window() const;

  // Installs `menu` as the application menu of every open window that shows it (and of the ones
  // made later), in place of the one before. A menu the shell cannot build (an unknown
  // accelerator) is an error and leaves the installed one as it was. On the main thread.
  [[nodiscard]] Result<void> set_menu(Menu menu);

  // The path resolver, from any thread: the per-user local application-data folder named by the
  // application identifier (nothing is created).
  [[nodiscard]] Result<std::filesystem::path> local_app_data_dir() const;
  // The same for the per-user roaming application-data folder (the model folder lies there).
  [[nodiscard]] Result<std::filesystem::path> app_data_dir() const;

  // The runtime, from any thread.
  void spawn(Task task);
  void spawn_blocking(Task task);
  void post_to_main(Task task);
  [[nodiscard]] Runtime& runtime() const noexcept;

  // Ends the application with `code`: the run-event handler and the plugins see RunEvent::Exit
  // on the main thread, then the process exits. From any thread; the first request wins.
  void exit(int code);

  // On the main thread: runs the setup hook (a failure stops the process with "Failed to setup
  // app: error encountered during setup hook: {message}", exit 101), reports Ready, and runs the
  // event loop until exit() or until the user closes the last window (exit code 0).
  [[noreturn]] void run(RunEventHandler handler = {});

  struct Impl;

 private:
  friend class AppBuilder;
  App(StateRegistry states, std::unique_ptr<Impl> impl) noexcept;

  StateRegistry states_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarvi::shell
