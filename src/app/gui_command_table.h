// The commands of the main window, one row each: the exact name, where it runs (on the main
// thread inside the dispatcher, or as a task on the runtime's workers) and its entry, which reads
// the page's arguments in their listed order and answers exactly once. Each feature adds its rows.
#pragma once

#include <span>
#include <string_view>

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::app {

enum class Runs { InDispatcher, Task };

struct GuiCommand {
  std::string_view name;
  Runs runs;
  // Reads the arguments, runs the command and answers through the call's responder.
  void (*entry)(shell::App& app, shell::Invocation& call);
};

[[nodiscard]] std::span<const GuiCommand> gui_command_table() noexcept;

// The row whose name is exactly `name` (byte for byte), or null.
[[nodiscard]] const GuiCommand* find_gui_command(std::string_view name) noexcept;

}  // namespace zarvi::app
