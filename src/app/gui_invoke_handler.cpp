#include "app/gui_invoke_handler.h"

#include <exception>
#include <string>
#include <utility>

#include "app/gui_command_table.h"
#include "shell/command_guard.h"
#include "shell/command_task.h"

namespace zarvi::app {

namespace {

void run_entry(const GuiCommand& command, shell::App& app, shell::Invocation& call) {
  shell::guard_command(call, [&] { command.entry(app, call); }, shell::ExceptionAnswer::InternalError);
}

}  // namespace

shell::Handled gui_invoke_handler(shell::App& app, shell::Invocation& call) {
  // The window comes first: a call from elsewhere learns nothing about which names exist.
  if (call.caller().webview_label != kMainWindowLabel) {
    call.responder().reject(std::string(kNotMainWindowMessage));
    return shell::Handled::Yes;
  }
  const GuiCommand* command = find_gui_command(call.command());
  if (command == nullptr) return shell::Handled::No;
  if (command->runs == Runs::InDispatcher) {
    run_entry(*command, app, call);
  } else {
    shell::spawn_command(app, std::move(call), [command, &app](shell::Invocation& task_call) {
      run_entry(*command, app, task_call);
    });
  }
  return shell::Handled::Yes;
}

}  // namespace zarvi::app
