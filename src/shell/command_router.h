// Where a page command goes: a framework command ("plugin:<name>|<command>") passes the access
// check and then goes to its plugin; any other name goes to the application's command handler. A
// call that nothing takes is answered "Command {name} not found". A handler that throws a library
// exception (JSON, allocation) is answered with the exception's text instead of ending the
// process; broken invariants still stop it.
#pragma once

#include <memory>
#include <span>

#include "shell/access_check.h"
#include "shell/command_handler.h"
#include "shell/invocation.h"
#include "shell/plugin.h"

namespace zarvi::shell {

struct CommandRoutes {
  const CommandHandler& handler;
  const AccessCheck& access_check;
  std::span<const std::unique_ptr<Plugin>> plugins;
};

void route_command(App& app, const CommandRoutes& routes, Invocation& call);

}  // namespace zarvi::shell
