// Start-up: from the process arguments to the mode that runs.
#pragma once

#include <span>
#include <string>

namespace zarvi::app {

// Installs the terminate handler, reads the mode from `args` (the process arguments after the
// program path, bytes as given) and starts it, building the application context on its own thread
// when the mode needs one. Gives the exit code for the modes that return.
[[nodiscard]] int run(std::span<const std::string> args);

}  // namespace zarvi::app
