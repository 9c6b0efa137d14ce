#include "app/gui_invoke_handler.h"

#include <string>

#include "app/gui_command_table.h"
#include "shell/command_row.h"

namespace zarvi::app {

shell::Handled gui_invoke_handler(shell::App& app, shell::Invocation& call) {
  // The window comes first: a call from elsewhere learns nothing about which names exist.
  if (call.caller().webview_label != kMainWindowLabel) {
    call.responder().reject(std::string(kNotMainWindowMessage));
    return shell::Handled::Yes;
  }
  const shell::CommandRow* row = shell::find_command_row(gui_command_table(), call.command());
  if (row == nullptr) return shell::Handled::No;
  shell::run_command_row(*row, app, call);
  return shell::Handled::Yes;
}

}  // namespace zarvi::app
