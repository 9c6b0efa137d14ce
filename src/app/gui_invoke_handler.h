// The main command dispatcher of the graphical run. It answers only the window labelled "main"
// (any other caller gets kNotMainWindowMessage, whatever it called), runs the row of the command
// table whose name matches exactly, and leaves unknown names to the shell ("Command {name} not
// found"). A library exception (allocation, JSON) thrown inside a command is answered as
// "internal error: {what}", so the page keeps its unsaved work; programming errors still stop
// the process.
#pragma once

#include <string_view>

#include "shell/app.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"

namespace zarvi::app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kNotMainWindowMessage = "Application commands belong to the main window";

[[nodiscard]] shell::Handled gui_invoke_handler(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::app
