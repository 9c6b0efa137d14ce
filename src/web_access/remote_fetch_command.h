// The entry of the page command `remote_fetch`, shared by the main window's dispatcher and both
// job dispatchers: it reads `request`, answers an argument error at once, or runs remote_fetch on
// the runtime's blocking pool and answers its result.
#pragma once

#include "shell/invocation.h"
#include "shell/runtime.h"

namespace zarvi::web_access {

void run_remote_fetch_command(shell::Runtime& runtime, shell::Invocation& call);

}  // namespace zarvi::web_access
