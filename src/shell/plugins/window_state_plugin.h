// The window-state plugin ("window-state"): each window's size, position and maximized state are
// kept in the window-state file (platform/window_state.h) and given back at the next start.
// Visibility, decorations and full-screen state are not kept. The application restores a window's
// geometry into its configuration before creating it, then lets the keeper follow it; the file is
// written shortly after each change and once more when the window closes or the application ends.
#pragma once

#include <filesystem>
#include <memory>

#include "shell/plugin.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace zarvi::shell::plugins {

class WindowStateKeeper {
 public:
  // `file` is where the states are kept; the saved ones are read now.
  [[nodiscard]] static std::shared_ptr<WindowStateKeeper> create(std::filesystem::path file);

  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;
  ~WindowStateKeeper();

  // Gives `config` the saved size and position of its label (nothing when none is saved), moved
  // and cut to fit the monitors' work areas of now (platform/window_placement.h).
  void restore(WindowConfig& config) const;

  // On the main thread, once the window exists: maximizes it when it was maximized, and follows
  // its changes from now on.
  void track(const Window& window);

  // Writes the state of every followed window that is still open.
  void save_all();

  struct Impl;

 private:
  explicit WindowStateKeeper(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

// The plugin part: saves every window's state when the application ends.
[[nodiscard]] std::unique_ptr<Plugin> window_state_plugin(std::shared_ptr<WindowStateKeeper> keeper);

}  // namespace zarvi::shell::plugins
