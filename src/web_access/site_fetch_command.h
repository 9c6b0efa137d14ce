// The entry of the page command `site_fetch` (main window only): it reads `url` and `timeoutMs`,
// answers an argument error at once, or runs site_fetch on the runtime's blocking pool and answers
// its result.
#pragma once

#include "shell/invocation.h"
#include "shell/runtime.h"

namespace zarvi::web_access {

void run_site_fetch_command(shell::Runtime& runtime, shell::Invocation& call);

}  // namespace zarvi::web_access
