// Command desktop_poll_events: the page collects the queued desktop events (it polls every
// 1,200 ms). No arguments; it always succeeds.
#pragma once

#include <nlohmann/json.hpp>

#include "desktop_integration/desktop_events.h"

namespace zarvi::desktop_integration {

// The JSON array of every queued event, oldest first (desktop_event_json each); the queue is
// empty afterwards. A poisoned queue answers [].
[[nodiscard]] nlohmann::ordered_json desktop_poll_events(DesktopEvents& events);

}  // namespace zarvi::desktop_integration
