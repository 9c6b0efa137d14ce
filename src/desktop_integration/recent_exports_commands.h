// The page commands around RecentExports, run inside the main window's dispatcher: each reads
// `path` (a string), answers an argument error before any work, and answers null or a message.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::desktop_integration {

void desktop_note_export_command(shell::App& app, shell::Invocation& call);
void desktop_reveal_export_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::desktop_integration
