/*
 * Switches the search for nearby devices on and off. Both directions hold the nearby lock from
 * start to end and share `browsing` with the reader thread, which takes the same lock to test it.
 */
#include "discovery/nearby_discovery_browse.h"

#include <string>
#include <utility>

#include "base/named_thread.h"
#include "discovery/nearby_discovery_events.h"

namespace zarvi::discovery {

namespace {

Result<void> start_browsing(NearbyDiscovery& discovery) {
  auto state = ZARVI_TRY(discovery.nearby()->lock());
  // Already on counts as success; going on would start a second reader thread.
  if (state->browsing) return {};
  const std::shared_ptr<nearby::mdns::Responder> responder = ZARVI_TRY(discovery.daemon(state));
  const std::string service_type(kNearbyServiceType);
  Result<std::shared_ptr<nearby::mdns::BrowseEvents>> events = responder->browse(service_type);
  if (!events) return fail("Could not start browsing: " + events.error());
  // The thread captures shared pointers, so the exchange and the event stream outlive this call.
  Result<void> started = base::start_named_thread(
      "nearby-browse", [nearby = discovery.nearby(), events = *events] { nearby_browse_loop(*nearby, *events); });
  if (!started) {
    // Without its reader the browse would only pile up events.
    responder->stop_browse(service_type);
    return fail("Could not start browsing: " + started.error());
  }
  // Set before the lock is released. The new thread needs that lock to test the flag, so it cannot
  // find it still false and quit after its first event.
  state->browsing = true;
  return {};
}

Result<void> stop_browsing(NearbyDiscovery& discovery) {
  auto state = ZARVI_TRY(discovery.nearby()->lock());
  state->browsing = false;
  state->peers.clear();
  if (const auto responder = discovery.existing_responder(state)) responder->stop_browse(std::string(kNearbyServiceType));
  return {};
}

}  // namespace

Result<void> nearby_browse(NearbyDiscovery& discovery, Browsing browsing) {
  return browsing == Browsing::On ? start_browsing(discovery) : stop_browsing(discovery);
}

}  // namespace zarvi::discovery
