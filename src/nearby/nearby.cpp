/*
 * Creates exchange objects, holds the process-wide one and looks up a peer's transport address
 * under the state lock.
 */
#include "nearby/nearby.h"

#include "base/clock.h"

namespace zarvi::nearby {

std::shared_ptr<Nearby> Nearby::create(WallClockMs clock, NearbyTimings timings) {
  if (!clock) clock = [] { return base::wall_clock_ms(); };
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<Nearby>(new Nearby(std::move(clock), timings));
}

const std::shared_ptr<Nearby>& nearby_process() {
  static const std::shared_ptr<Nearby> nearby = Nearby::create();
  return nearby;
}

std::optional<std::pair<base::IpAddress, std::uint16_t>> nearby_peer_transport_addr(Nearby& nearby,
                                                                                     const std::string& peer_id) {
  auto state = nearby.lock();
  if (!state) return std::nullopt;
  const auto found = (*state)->peers.find(peer_id);
  if (found == (*state)->peers.end() || found->second.transport_port == 0) return std::nullopt;
  // The pair is a copy made while the guard is held, so it stays valid when the peer entry later
  // changes.
  return std::pair{found->second.address, found->second.transport_port};
}

}  // namespace zarvi::nearby
