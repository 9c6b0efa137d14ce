/*
 * Publishes and withdraws this device's advert under the nearby lock. Becoming visible opens the
 * exchange listener, gets the responder, withdraws the earlier advert, starts the native listener
 * and then registers the new advert. The instance name kept in the state is what a later call uses
 * to withdraw it.
 */
#include "discovery/nearby_visibility.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "native_transport/native_listener.h"
#include "nearby/mdns/service_description.h"
#include "discovery/nearby_discovery_events.h"
#include "discovery/nearby_discovery_name.h"
#include "nearby/nearby_exchange_listener.h"
#include "nearby/nearby_random_code.h"

namespace zarvi::discovery {

namespace {

constexpr std::size_t kInstanceCodeLength = 10;

}  // namespace

Result<void> nearby_set_visible(NearbyDiscovery& discovery, std::string_view name) {
  // A name of white space alone becomes empty and is advertised that way; receivers then show
  // kUnnamedPeer.
  const std::string display_name = nearby_display_name(name);
  auto state = ZARVI_TRY(discovery.nearby()->lock());
  // Must succeed before the advert is built, because `exchange_port` is dereferenced there without
  // a test.
  ZARVI_TRY(nearby::nearby_open_exchange_listener(discovery.nearby(), *state, discovery.exchange_listen_on()));
  const std::shared_ptr<nearby::mdns::Responder> responder = ZARVI_TRY(discovery.daemon(state));

  if (state->instance && state->visible) responder->unregister(nearby_advert_full_name(*state->instance));

  // A device without native transport is still visible; "0" tells others not to try it.
  const Result<std::uint16_t> transport_port = native_transport::native_listen(discovery.native_sessions());
  const std::uint16_t advertised_transport = transport_port ? *transport_port : 0;

  std::string instance = "zarvi-" + nearby::nearby_random_code(kInstanceCodeLength);
  std::string host_name = instance + ".local.";
  std::vector<nearby::mdns::TxtEntry> txt{{"v", "1"},
                                  {"n", display_name},
                                  {"k", "d"},
                                  {"t", std::to_string(advertised_transport)}};
  Result<nearby::mdns::ServiceDescription> service =
      nearby::mdns::build_service(std::string(kNearbyServiceType), instance, std::move(host_name), {},
                          *state->exchange_port, std::move(txt));
  if (!service) return fail("Could not build the advert: " + service.error());
  // The address list was passed empty above, so the advert depends on this flag for its addresses.
  service->automatic_addresses = true;
  if (Result<void> registered = responder->register_service(*service); !registered) {
    return fail("Could not start advertising: " + registered.error());
  }
  // Recorded only after registration succeeded. From here on nearby_on_resolved compares against
  // `instance` to leave out this device's own advert.
  state->visible = true;
  state->instance = std::move(instance);
  return {};
}

Result<void> nearby_hide(NearbyDiscovery& discovery) {
  auto state = ZARVI_TRY(discovery.nearby()->lock());
  // Without a responder nothing was advertised, so there is nothing to withdraw. The state is
  // cleared either way, which makes hiding twice harmless.
  if (const auto responder = discovery.existing_responder(state); responder && state->instance) {
    responder->unregister(nearby_advert_full_name(*state->instance));
  }
  state->visible = false;
  state->instance.reset();
  return {};
}

}  // namespace zarvi::discovery
