#include "app/run.h"

#include "app/context_thread.h"
#include "app/start_mode.h"
#include "automation/cli_args.h"
#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/context.h"

namespace zarvi::app {

// How the process ends, by mode:
// - help, version, usage error: the code returned from here, through main's return (stdio is
//   flushed, static destructors run);
// - graphical run: only through App::exit (window closed by the user, the process plugin's
//   restart, a quit). The shell then ends its loop, reports the Exit run event once to every
//   plugin in registration order (window state saved, single-instance channel released, restart
//   image started) and to the handler, flushes stdout and stderr and calls _Exit: no destructors,
//   because detached runtime threads may still be inside tasks;
// - base::fatal (programming errors, exit 101): writes its line and calls _Exit at once; nothing
//   else runs, not even the window-state save (the last settled geometry is already on disk);
// - tool job, render server, forward and tools export end themselves in their own modes.
int run(std::span<const std::string> args) {
  base::install_terminate_handler();
  return start_mode(automation::cli_parse_args(args), [] {
    return create_context_on_thread(
        [] { return context::app_context(context::embedded_asset_table()); });
  });
}

}  // namespace zarvi::app
