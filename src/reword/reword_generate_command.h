// The page command that rewords one sentence on the device, a task of the main dispatcher: the
// model must be staged, and the generation itself runs on the runtime's blocking pool.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::reword {

// Answers a JSON array of `count` alternatives, or one message.
void reword_generate_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::reword
