// The shell's access check of framework commands for an application built from `context`: the
// context's access authority decides every "plugin:<name>|<command>" call.
#pragma once

#include "context/context.h"
#include "shell/access_check.h"

namespace zarvi::app {

[[nodiscard]] shell::AccessCheck access_check_for(const context::Context& context);

}  // namespace zarvi::app
