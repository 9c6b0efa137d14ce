// The page commands of discovery and visibility, all run in the dispatcher: `nearby_set_visible`
// (`name`: string), `nearby_hide` and `nearby_browse` (`on`: boolean). Each answers null or one
// error text; a missing or mistyped argument gets the shell's argument error.
#pragma once

#include "discovery/nearby_discovery.h"
#include "shell/invocation.h"

namespace zarvi::discovery {

void nearby_set_visible_command(NearbyDiscovery& discovery, shell::Invocation& call);
void nearby_hide_command(NearbyDiscovery& discovery, shell::Invocation& call);
void nearby_browse_command(NearbyDiscovery& discovery, shell::Invocation& call);

}  // namespace zarvi::discovery
