/*
 * Looks up a command by name and runs its entry, either at once or as a worker task, with the same
 * exception guard on both paths.
 */
#include "shell/command_row.h"

#include <utility>

#include "shell/command_guard.h"
#include "shell/command_task.h"

namespace zarvi::shell {

namespace {

void run_entry(const CommandRow& row, App& app, Invocation& call) {
  guard_command(call, [&] { row.entry(app, call); }, ExceptionAnswer::InternalError);
}

}  // namespace

const CommandRow* find_command_row(std::span<const CommandRow> rows, std::string_view name) noexcept {
  for (const CommandRow& row : rows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

void run_command_row(const CommandRow& row, App& app, Invocation& call) {
  if (row.runs == Runs::InDispatcher) {
    run_entry(row, app, call);
    return;
  }
  // The task holds references to the row and the app, so both must outlive it; `call` is moved
  // from afterwards.
  spawn_command(app, std::move(call), [&row, &app](Invocation& task_call) { run_entry(row, app, task_call); });
}

}  // namespace zarvi::shell
