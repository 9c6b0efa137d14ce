/*
 * Subscribes to a session's lifecycle and crash events, and lets wait() take them until the load
 * of one particular document, or a crash, turns up.
 */
#include "capture/devtools/navigation.h"

namespace zarvi::capture::devtools {

namespace {

std::string text_field(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

EventSubscription subscribe_navigation_events(Connection& connection, std::string session) {
  return connection.subscribe(std::move(session), {"Page.lifecycleEvent", "Inspector.targetCrashed"});
}

Result<void> Navigation::wait(Deadline deadline) {
  if (loader_id_.empty()) return {};
  const Event event = ZARVI_TRY(events_.next(
      [this](const Event& e) {
        // Of the two subscribed methods this leaves the crash, which ends the wait whatever its
        // fields are and becomes an error below.
        if (e.method != "Page.lifecycleEvent") return true;
        return text_field(e.params, "name") == "load" && text_field(e.params, "loaderId") == loader_id_ &&
               text_field(e.params, "frameId") == frame_id_;
      },
      deadline));
  if (event.method == "Inspector.targetCrashed") return fail("the page crashed");
  return {};
}

}  // namespace zarvi::capture::devtools
