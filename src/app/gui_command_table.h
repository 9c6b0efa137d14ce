// The commands of the main window, one row each (shell/command_row.h). Each feature adds its rows;
// the web commands a job page may also call are the job applications' own rows.
#pragma once

#include <span>

#include "shell/command_row.h"

namespace zarvi::app {

[[nodiscard]] std::span<const shell::CommandRow> gui_command_table() noexcept;

}  // namespace zarvi::app
