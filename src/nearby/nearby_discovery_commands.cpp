/*
 * Reads the page's arguments for visibility and browsing, runs the discovery operation and answers
 * with null or its error.
 */
#include "nearby/nearby_discovery_commands.h"

#include <string>
#include <utility>

#include "nearby/nearby_discovery_browse.h"
#include "nearby/nearby_visibility.h"

namespace zarvi::nearby {

namespace {

// Takes the outcome by value so that its error can be moved into the rejection. Success resolves
// with JSON null, as these operations have no value to return.
void answer_null(shell::Invocation& call, Result<void> done) {
  if (!done) return call.responder().reject(std::move(done).error());
  call.responder().resolve(nullptr);
}

}  // namespace

void nearby_set_visible_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> name = args.get<std::string>("name");
  // A name that cannot be read ends the call here, so the visibility stays as it was.
  if (!name) return call.responder().reject(std::move(name).error());
  answer_null(call, nearby_set_visible(discovery, *name));
}

void nearby_hide_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  answer_null(call, nearby_hide(discovery));
}

void nearby_browse_command(NearbyDiscovery& discovery, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<bool> on = args.get<bool>("on");
  if (!on) return call.responder().reject(std::move(on).error());
  answer_null(call, nearby_browse(discovery, *on ? Browsing::On : Browsing::Off));
}

}  // namespace zarvi::nearby
