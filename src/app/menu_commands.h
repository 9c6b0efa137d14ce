// The page command `set_menu_data`: the page's lists become the application menu, built anew.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::app {

// Argument `data` (MenuData); answers null, or the error of building or installing the menu.
void set_menu_data_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::app
