// Making this device visible to nearby devices and hiding it again. Visible means an mDNS advert
// "zarvi-XXXXXXXXXX._zarvi._tcp.local." whose port is the exchange listener's and whose TXT
// entries are v=1, n=<display name>, k=d and t=<native transport port, 0 without one>; every call
// advertises under a fresh instance name after withdrawing the previous advert.
#pragma once

#include <string_view>

#include "base/result.h"
#include "discovery/nearby_discovery.h"

namespace zarvi::discovery {

// Holds the nearby state's lock throughout; takes the native listener's lock inside it.
[[nodiscard]] Result<void> nearby_set_visible(NearbyDiscovery& discovery, std::string_view name);

// Withdraws the advert; keeps the listeners, the responder, the peers, the invites and browsing.
// Never creates a responder.
[[nodiscard]] Result<void> nearby_hide(NearbyDiscovery& discovery);

}  // namespace zarvi::discovery
