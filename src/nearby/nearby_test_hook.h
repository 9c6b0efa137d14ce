// Test-only seam: what discovery and visibility will set through mDNS, set directly, so that two
// devices can exchange invites without an mDNS responder. Linked only into tests.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "nearby/nearby.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::nearby::test_hook {

// Enters (or replaces) a peer under its id, as a resolved advert would.
void insert_peer(Nearby& nearby, const std::string& peer_id, NearbyPeer peer);

void set_visible(Nearby& nearby, bool visible);

// Opens the exchange listener on `where` as making the device visible does; gives its port.
[[nodiscard]] Result<std::uint16_t> open_listener(const std::shared_ptr<Nearby>& nearby,
                                                  platform::net::ListenOn where);

// Stops the accept loop; connections already being served go on.
void stop_listener(Nearby& nearby);

// Makes the state's lock poisoned, as a holder that failed midway would.
void poison(Nearby& nearby);

}  // namespace zarvi::nearby::test_hook
