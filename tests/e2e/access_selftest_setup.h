// For the self-test program started with --context-access: the program's own context decides
// framework commands (its access table and file-system scope), and the shell's plugins and
// built-in modules answer them, as in the real application.
#pragma once

#include "base/result.h"
#include "shell/app_builder.h"

namespace zarvi::e2e {

[[nodiscard]] Result<void> add_context_access(shell::AppBuilder& builder);

}  // namespace zarvi::e2e
