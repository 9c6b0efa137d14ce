/*
 * Connects page calls to the discovery functions. Each command runs its operation to the end in
 * the calling thread and passes the result to complete(); a bad argument is rejected before the
 * nearby state is touched.
 */
#include "discovery/nearby_discovery_commands.h"

#include <string>
#include <utility>

#include "discovery/nearby_discovery_browse.h"
#include "discovery/nearby_visibility.h"

namespace zarvi::discovery {

void nearby_set_visible_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> name = args.get<std::string>("name");
  if (!name) return call.responder().reject(std::move(name).error());
  // The name goes on as received; nearby_set_visible trims and shortens it.
  call.responder().complete(nearby_set_visible(discovery, *name));
}

void nearby_hide_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  call.responder().complete(nearby_hide(discovery));
}

void nearby_browse_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<bool> on = args.get<bool>("on");
  if (!on) return call.responder().reject(std::move(on).error());
  call.responder().complete(nearby_browse(discovery, *on ? Browsing::On : Browsing::Off));
}

}  // namespace zarvi::discovery
