// desktop_set_wallpaper_bytes and desktop_set_wallpaper: tasks of the main window's dispatcher.
// Each reads its arguments in order, answers an argument error before any work, and ends in the one
// apply step, which this build does not have ("unsupported").
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::desktop_integration {

// `bytes` (numbers 0 to 255), `ext` (string), `target` (string): writes the image into the local
// application-data folder on the blocking pool, then answers the apply step's message, or the
// message of the step that failed.
void desktop_set_wallpaper_bytes_command(shell::App& app, shell::Invocation& call);

// `path` (string, neither tested nor opened), `target` (string): the apply step's message.
void desktop_set_wallpaper_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::desktop_integration
