/*
 * Reads the page's data, builds a menu from it and installs it, in that order. A failing step
 * rejects the call with its error and returns, so the call is answered once and later steps don't
 * run.
 */
#include "app/menu_commands.h"

#include <utility>

#include "app/menu_build.h"
#include "app/menu_data.h"

namespace zarvi::app {

void set_menu_data_command(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<MenuData> data = args.get<MenuData>("data");
  if (!data) return call.responder().reject(std::move(data).error());
  Result<shell::Menu> menu = menu_build(*data);
  if (!menu) return call.responder().reject(std::move(menu).error());
  if (Result<void> installed = app.set_menu(std::move(*menu)); !installed) {
    return call.responder().reject(std::move(installed).error());
  }
  call.responder().resolve(nullptr);
}

}  // namespace zarvi::app
