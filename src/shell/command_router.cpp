/*
 * Decides who answers a page command and makes sure that a call nobody takes still gets an answer.
 * Names with the framework prefix go through the access check to a plugin and never reach the
 * application's handler.
 */
#include "shell/command_router.h"

#include <exception>
#include <string>

#include "shell/command_guard.h"
#include "shell/framework_command.h"

namespace zarvi::shell {

namespace {

Handled route_framework_command(App& app, const CommandRoutes& routes, const FrameworkCommand& command,
                                Invocation& call) {
  const AccessRequest request{.name = call.command(), .command = command, .caller = call.caller()};
  // Without an access check every framework command is refused.
  const Result<void> allowed =
      routes.access_check ? routes.access_check(request) : fail(command_not_allowed_message(call.command()));
  if (!allowed) {
    call.responder().reject(allowed.error());
    // A refusal counts as handled, since the call has its answer.
    return Handled::Yes;
  }
  for (const std::unique_ptr<Plugin>& plugin : routes.plugins) {
    if (plugin->name() == command.plugin) return plugin->invoke(app, command.command, call);
  }
  return Handled::No;
}

}  // namespace

void route_command(App& app, const CommandRoutes& routes, Invocation& call) {
  Handled handled = Handled::No;
  guard_command(call, [&] {
    if (const std::optional<FrameworkCommand> framework = parse_framework_command(call.command())) {
      handled = route_framework_command(app, routes, *framework, call);
    } else if (routes.handler) {
      handled = routes.handler(app, call);
    }
  });
  // After an exception `handled` is still No although guard_command() has answered; pending()
  // prevents a second answer.
  if (handled == Handled::No && call.responder().pending()) {
    call.responder().reject(command_not_found_message(call.command()));
  }
}

}  // namespace zarvi::shell
