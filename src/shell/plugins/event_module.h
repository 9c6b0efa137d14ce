// The "event" module: events between pages. A page registers interest, and every emit reaches
// each interested webview by calling its hook `window.__zarviEvent({event, id, payload})` (id is
// the listener's id; the page keeps its own callbacks).
//   listen {event} → the listener's id (a number)
//   unlisten {event, eventId} → null
//   emit {event, payload?} → null, to every listener of `event`
//   emit_to {target, event, payload?} → null, to the listeners of `event` in the webview `target`
// Event names are non-empty and made of letters, digits, "-", "/", ":" and "_".
#pragma once

#include <memory>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> event_module();

}  // namespace zarvi::shell::plugins
