// The choice of what this process does, one branch per launch mode.
#pragma once

#include <functional>

#include "automation/launch_mode.h"
#include "context/context.h"

namespace zarvi::app {

using ContextFactory = std::function<context::Context()>;

// Answers help, version and usage errors at once, without a context; every other mode first
// builds the context with `build_context`, then runs. Gives the process's exit code when the mode
// hands control back.
[[nodiscard]] int start_mode(automation::LaunchMode launch, const ContextFactory& build_context);

}  // namespace zarvi::app
