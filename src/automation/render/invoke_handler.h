// The render application's job dispatcher: the page's job commands for the job in the RenderSlot,
// accepted only from the current job's window. Every other command is left to the shell.
#pragma once

#include "shell/app.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"

namespace zarvi::automation::render {

[[nodiscard]] shell::Handled invoke_handler(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::automation::render
