#include "app/authority_access_check.h"

#include <utility>

namespace zarvi::app {

shell::AccessCheck authority_access_check(std::shared_ptr<const context::AccessAuthority> authority) {
  return [authority = std::move(authority)](const shell::AccessRequest& request) -> Result<void> {
    const Result<context::CommandRoute> route = authority->check({
        .name = request.name,
        .window_label = request.caller.window_label,
        .webview_label = request.caller.webview_label,
        .page = context::PageKind::Local,
    });
    if (!route) return fail(route.error());
    // A framework-command name that the authority reads as an own command would skip the table.
    if (*route != context::CommandRoute::Framework) return fail(shell::command_not_allowed_message(request.name));
    return {};
  };
}

}  // namespace zarvi::app
