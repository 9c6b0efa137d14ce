// desktop_hotfolder_set, run inside the main window's dispatcher: reads `path` (a string, null or
// left out: both stop the watching), answers an argument error before any work, then null or a
// message (hot_folder.h).
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::desktop_integration {

void desktop_hotfolder_set_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::desktop_integration
