/*
 * Registers each state type with the builder in one chained call, by type alone and without
 * constructor arguments; code such as GuiTray::events() later fetches its object by the same type.
 */
#include "app/gui_state.h"

#include "capture/capture_session.h"
#include "desktop_integration/desktop_events.h"
#include "desktop_integration/hot_folder.h"
#include "desktop_integration/recent_exports.h"
#include "web_access/oauth_listeners.h"

namespace zarvi::app {

void manage_gui_state(shell::AppBuilder& builder) {
  builder.manage<desktop_integration::DesktopEvents>()
      .manage<desktop_integration::HotFolder>()
      .manage<desktop_integration::RecentExports>()
      .manage<capture::CaptureSession>()
      .manage<web_access::OauthListeners>();
}

}  // namespace zarvi::app
