// The page commands that manage the model on disk, as rows of the main dispatcher call them:
// reword_probe in the dispatcher, reword_put_file and reword_clear as tasks whose file work runs
// in the task itself.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::reword {

// Answers true when all six model files are present, false at the first missing one.
void reword_probe_command(shell::App& app, shell::Invocation& call);

// Stores the raw body as the file named by the header `x-file`; answers an empty raw answer.
void reword_put_file_command(shell::App& app, shell::Invocation& call);

// Forgets the loaded engine and removes the model folder; answers null.
void reword_clear_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::reword
