// The managed state of the graphical run, registered empty before the page loads, in this order:
// DesktopEvents, HotFolder, RecentExports, CaptureSession, OauthListeners.
#pragma once

#include "shell/app_builder.h"

namespace zarvi::app {

void manage_gui_state(shell::AppBuilder& builder);

}  // namespace zarvi::app
