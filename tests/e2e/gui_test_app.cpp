#include "e2e/gui_test_app.h"

#include "app/gui_command_table.h"
#include "app/gui_invoke_handler.h"
#include "e2e/harness/app_side.h"

#include <nlohmann/json.hpp>

namespace zarvi::e2e {

shell::Handled handle_gui_test_command(shell::App& app, shell::Invocation& call) {
  // The test's own command comes before the dispatcher, which would refuse it outside "main".
  if (call.command() == "gui_test_loaded") {
    emit({{"event", "loaded"}, {"caller", {{"window", call.caller().window_label}}}});
    call.responder().resolve(nullptr);
    return shell::Handled::Yes;
  }
  // The names of the main window's table, so that a test can call each through the dispatcher.
  if (call.command() == "gui_test_command_names") {
    nlohmann::json names = nlohmann::json::array();
    for (const shell::CommandRow& row : app::gui_command_table()) names.push_back(row.name);
    call.responder().resolve(names);
    return shell::Handled::Yes;
  }
  return app::gui_invoke_handler(app, call);
}

}  // namespace zarvi::e2e
