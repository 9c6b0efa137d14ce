// What the graphical test programs share: the page script that reports each load, and the command
// handler that answers that report before handing every other call to the real main dispatcher.
#pragma once

#include "shell/app.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"

namespace zarvi::e2e {

inline constexpr const char* kGuiLoadReporter = R"JS(
addEventListener("load", function () {
  if (window.__ZARVI__) window.__ZARVI__.invoke("gui_test_loaded", {});
});
)JS";

// The load report becomes the "loaded" event on standard output, gui_test_command_names answers
// the names of the main window's command table; the rest goes to the dispatcher.
[[nodiscard]] shell::Handled handle_gui_test_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::e2e
