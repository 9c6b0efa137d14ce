/*
 * Ties one nearby exchange to one mDNS responder and the native sessions. daemon() makes the
 * responder on first need and stores it, while existing_responder() only reads what is stored.
 * Neither uses its guard parameter; it is there so that a caller must hold the lock that protects
 * `responder_`.
 */
#include "discovery/nearby_discovery.h"

#include <string>
#include <utility>

namespace zarvi::discovery {

std::shared_ptr<NearbyDiscovery> NearbyDiscovery::create(std::shared_ptr<nearby::Nearby> nearby,
                                                         DiscoveryEnvironment environment) {
  // Empty fields are filled before construction, so daemon() can call the factory without testing
  // it.
  if (!environment.create_responder) environment.create_responder = [] { return nearby::mdns::Responder::create(); };
  if (!environment.native_sessions) environment.native_sessions = native_transport::native_sessions_process();
  // The constructor is private and out of std::make_shared's reach, hence the plain `new`.
  return std::shared_ptr<NearbyDiscovery>(new NearbyDiscovery(std::move(nearby), std::move(environment)));
}

NearbyDiscovery::NearbyDiscovery(std::shared_ptr<nearby::Nearby> nearby, DiscoveryEnvironment environment)
    : nearby_(std::move(nearby)),
      create_responder_(std::move(environment.create_responder)),
      native_sessions_(std::move(environment.native_sessions)),
      exchange_listen_on_(environment.exchange_listen_on) {}

Result<std::shared_ptr<nearby::mdns::Responder>> NearbyDiscovery::daemon(nearby::Nearby::State::Guard&) {
  if (responder_) return responder_;
  Result<std::shared_ptr<nearby::mdns::Responder>> created = create_responder_();
  // A failure is not stored: `responder_` stays null and the next call tries again.
  if (!created) return fail("mDNS unavailable: " + created.error());
  responder_ = std::move(*created);
  return responder_;
}

std::shared_ptr<nearby::mdns::Responder> NearbyDiscovery::existing_responder(nearby::Nearby::State::Guard&) const {
  return responder_;
}

const std::shared_ptr<NearbyDiscovery>& nearby_discovery_process() {
  static const std::shared_ptr<NearbyDiscovery> discovery = NearbyDiscovery::create(nearby::nearby_process());
  return discovery;
}

}  // namespace zarvi::discovery
