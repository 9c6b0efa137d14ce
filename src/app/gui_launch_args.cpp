/*
 * Connects launch arguments to the DesktopEvents state and gives that code a callback for bringing
 * the window forward, so the event code needs no knowledge of tray or windows.
 */
#include "app/gui_launch_args.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/gui_tray.h"
#include "desktop_integration/desktop_events.h"
#include "desktop_integration/launch_args.h"

namespace zarvi::app {

void desktop_ensure_tray_and_show(shell::App& app) {
  // With a managed tray, that object does both steps; otherwise the first window is only focused,
  // and with no window nothing happens.
  if (GuiTray* tray = app.try_state<GuiTray>()) {
    tray->ensure_and_show(app);
    return;
  }
  std::optional<shell::Window> window = app.first_window();
  if (!window) return;
  if (const Result<void> shown = window->focus(); !shown) {
    std::fprintf(stderr, "[desktop] could not show the window: %s\n", shown.error().c_str());
  }
}

void gui_handle_launch_args(shell::App& app, std::span<const std::string> args,
                            const std::filesystem::path& working_folder) {
  desktop_integration::desktop_handle_launch_args(app.state<desktop_integration::DesktopEvents>(), args,
                                                  working_folder, [&app] { desktop_ensure_tray_and_show(app); });
}

}  // namespace zarvi::app
