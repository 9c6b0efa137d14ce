// Looking for nearby devices: one browse of "_zarvi._tcp.local." at a time, whose events a
// detached thread applies to the peer table. Switching off empties the table at once; the thread
// notices at its next event (or when the responder ends its stream) and ends.
#pragma once

#include <memory>

#include "base/result.h"
#include "discovery/nearby_discovery.h"

namespace zarvi::discovery {

enum class Browsing { Off, On };

[[nodiscard]] Result<void> nearby_browse(NearbyDiscovery& discovery, Browsing browsing);

}  // namespace zarvi::discovery
