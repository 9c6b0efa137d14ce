#include "app/run.h"

#include "app/context_thread.h"
#include "app/start_mode.h"
#include "automation/cli_args.h"
#include "base/terminate_handler.h"
#include "context/asset_table.h"
#include "context/context.h"

namespace zarvi::app {

int run(std::span<const std::string> args) {
  base::install_terminate_handler();
  return start_mode(automation::cli_parse_args(args), [] {
    return create_context_on_thread(
        [] { return context::app_context(context::embedded_asset_table()); });
  });
}

}  // namespace zarvi::app
