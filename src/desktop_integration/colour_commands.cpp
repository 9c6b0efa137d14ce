/*
 * Both commands settle the call at once, one resolving with null and the other rejecting, without
 * using the app.
 */
#include "desktop_integration/colour_commands.h"

namespace zarvi::desktop_integration {

void desktop_read_accent_command(shell::App& /*app*/, shell::Invocation& call) { call.responder().resolve(nullptr); }

void desktop_pick_color_command(shell::App& /*app*/, shell::Invocation& call) {
  call.responder().reject("unsupported");
}

}  // namespace zarvi::desktop_integration
