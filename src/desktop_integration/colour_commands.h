// desktop_read_accent and desktop_pick_color: tasks of the main window's dispatcher that this build
// answers without asking the desktop (no accent colour is read, no picker is shown).
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::desktop_integration {

// Always null: the page keeps its own accent.
void desktop_read_accent_command(shell::App& app, shell::Invocation& call);

// Always "unsupported".
void desktop_pick_color_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::desktop_integration
