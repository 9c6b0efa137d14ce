// The graphical application: `zarvi` with no arguments, with files and links to open, or with
// "--search-provider". run_gui assembles it on the shell (plugins and managed state in their
// order, the main command dispatcher, the setup hook) and runs its event loop; setup_gui creates
// the configured windows (each with the presentation handlers) and hands the launch arguments to
// the desktop integration. The application menu and its event handler are installed here too.
#pragma once

#include <memory>
#include <vector>

#include "base/result.h"
#include "context/context.h"
#include "context/window_config.h"
#include "platform/single_instance_message.h"
#include "shell/app.h"
#include "shell/plugins/window_state_plugin.h"

namespace zarvi::app {

// Never returns while this process is the running instance (the event loop ends the process).
// Gives 0 when the launch was handed over to the running instance.
[[nodiscard]] int run_gui(context::Context context);

// Creates the windows whose `create` flag is set, in list order, each with its saved geometry;
// stops at the first error (windows made before it stay open).
[[nodiscard]] Result<void> create_config_windows(shell::App& app, const std::vector<context::WindowConfig>& windows,
                                                 shell::plugins::WindowStateKeeper* window_state);

// The setup hook: the configured windows, then this process's launch arguments.
[[nodiscard]] Result<void> setup_gui(shell::App& app, const std::vector<context::WindowConfig>& windows,
                                     shell::plugins::WindowStateKeeper* window_state);

// The application menu at start: the one built from empty menu data, until the page sends its own.
[[nodiscard]] Result<shell::Menu> build_initial_menu(shell::App& app);
void menu_event_shim(shell::App& app, const shell::MenuEvent& event);

// A second launch's command line (program path first) takes the road of launch arguments; its
// relative file arguments are looked up in the folder that launch was started in.
void on_second_instance(shell::App& app, platform::LaunchHandOver launch);

}  // namespace zarvi::app
