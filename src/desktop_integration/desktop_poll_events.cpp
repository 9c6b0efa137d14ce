/*
 * Drains the queue once and converts each event, starting from an explicit array so that no events
 * give [] and not null.
 */
#include "desktop_integration/desktop_poll_events.h"

namespace zarvi::desktop_integration {

nlohmann::ordered_json desktop_poll_events(DesktopEvents& events) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const DesktopEvent& event : events.take_events()) answer.push_back(desktop_event_json(event));
  return answer;
}

}  // namespace zarvi::desktop_integration
