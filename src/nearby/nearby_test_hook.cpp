/*
 * Sets up nearby conditions directly on the shared state, taking its lock for each change.
 */
#include "nearby/nearby_test_hook.h"

#include <stdexcept>

#include "nearby/nearby_exchange_listener.h"

namespace zarvi::nearby::test_hook {

void insert_peer(Nearby& nearby, const std::string& peer_id, NearbyPeer peer) {
  nearby.state().lock_ignoring_poison()->peers.insert_or_assign(peer_id, std::move(peer));
}

void set_visible(Nearby& nearby, bool visible) { nearby.state().lock_ignoring_poison()->visible = visible; }

Result<std::uint16_t> open_listener(const std::shared_ptr<Nearby>& nearby, platform::net::ListenOn where) {
  // The same hold of the lock covers opening the listener and reading back the port that the
  // opening must have set.
  auto state = ZARVI_TRY(nearby->lock());
  ZARVI_TRY(nearby_open_exchange_listener(nearby, *state, where));
  return *state->exchange_port;
}

void stop_listener(Nearby& nearby) {
  auto state = nearby.state().lock_ignoring_poison();
  // Does nothing when no listener was ever opened.
  if (state->exchange_listener) state->exchange_listener->stop();
}

void poison(Nearby& nearby) {
  try {
    auto state = nearby.state().lock_ignoring_poison();
    // Thrown while `state` is in scope, so the guard is destroyed by unwinding, before the handler
    // runs.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace zarvi::nearby::test_hook
