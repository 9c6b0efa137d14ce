// Launch arguments of the graphical run reach the desktop integration here: this process's own
// at start, and each second launch's, with the folder that launch was started in.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/app.h"

namespace zarvi::app {

// Builds the tray icon unless it is there (app/gui_tray.h), then shows, raises and focuses the
// first window of the application.
void desktop_ensure_tray_and_show(shell::App& app);

// Turns `args` (without the program path) into desktop events, then ensures the window is shown.
// Relative file arguments are looked up in `working_folder`. On the main thread.
void gui_handle_launch_args(shell::App& app, std::span<const std::string> args,
                            const std::filesystem::path& working_folder);

}  // namespace zarvi::app
