// One row of an application's command table: the exact name the page calls, where the command
// runs (on the main thread inside the dispatcher, or as a task on the runtime's workers) and its
// entry, which reads the page's arguments in their listed order and answers exactly once.
#pragma once

#include <span>
#include <string_view>

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::shell {

enum class Runs { InDispatcher, Task };

struct CommandRow {
  std::string_view name;
  Runs runs;
  // Reads the arguments, runs the command and answers through the call's responder.
  void (*entry)(App& app, Invocation& call);
};

// The row whose name is exactly `name` (byte for byte), or null.
[[nodiscard]] const CommandRow* find_command_row(std::span<const CommandRow> rows, std::string_view name) noexcept;

// Runs the row's entry for the call where the row says, behind the command boundary (an escaping
// library exception is answered "internal error: {what}"). A task takes the call with it.
void run_command_row(const CommandRow& row, App& app, Invocation& call);

}  // namespace zarvi::shell
