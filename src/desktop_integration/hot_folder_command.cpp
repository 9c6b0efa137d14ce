/*
 * Passes the page's `path` argument to set_hot_folder and answers the call once, rejecting with
 * the first error or resolving with null.
 */
#include "desktop_integration/hot_folder_command.h"

#include <optional>
#include <string>
#include <utility>

#include "desktop_integration/desktop_events.h"
#include "desktop_integration/hot_folder.h"

namespace zarvi::desktop_integration {

void desktop_hotfolder_set_command(shell::App& app, shell::Invocation& call) {
  Result<std::optional<std::string>> path = call.args().get<std::optional<std::string>>("path");
  if (!path) return call.responder().reject(std::move(path).error());
  // An empty optional is a valid argument here and ends the watching.
  Result<void> set = set_hot_folder(app.state<HotFolder>(), app.state<DesktopEvents>(), *path);
  if (!set) return call.responder().reject(std::move(set).error());
  call.responder().resolve(nullptr);
}

}  // namespace zarvi::desktop_integration
