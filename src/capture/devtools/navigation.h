// A navigation a tab has started: waits for its document's "load" lifecycle event, matched by the
// loader the browser gave it, so a late event of an earlier page cannot end the wait.
#pragma once

#include <string>

#include "base/result.h"
#include "capture/devtools/connection.h"

namespace zarvi::capture::devtools {

class Navigation {
 public:
  // `events` was subscribed to before the navigation was sent; an empty `loader_id` is a
  // navigation within the document, which is finished already.
  Navigation(EventSubscription events, std::string frame_id, std::string loader_id)
      : events_(std::move(events)), frame_id_(std::move(frame_id)), loader_id_(std::move(loader_id)) {}

  // Returns once the page has loaded; an error when the page crashed, the tab went away, the
  // connection ended or `deadline` passed.
  [[nodiscard]] Result<void> wait(Deadline deadline);

 private:
  EventSubscription events_;
  std::string frame_id_;
  std::string loader_id_;
};

// The events a navigation waits on; subscribe to them before sending Page.navigate.
[[nodiscard]] EventSubscription subscribe_navigation_events(Connection& connection, std::string session);

}  // namespace zarvi::capture::devtools
