// The handler of the application origin's scheme: page requests are answered from the asset
// provider (on a worker thread, so a large entry never holds up the main thread), POSTs to the
// reserved command path become page commands (the fetch route), and raw answers to script-message
// calls are fetched from the answer path. Private to the shell.
#pragma once

#include "shell/app.h"

namespace zarvi::shell {

// Registers the scheme on the application's web context.
void register_app_scheme(App::Impl& impl);

}  // namespace zarvi::shell
