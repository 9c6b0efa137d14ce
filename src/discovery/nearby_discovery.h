// Discovery and visibility of one device: its nearby exchange, the mDNS responder that advertises
// it and browses for others, and the native sessions whose listener port the advert carries. The
// responder belongs with the nearby state: it is read and created only under the nearby state's
// lock (the guard passed in is the proof), is made on first need and then kept. The program has one
// for the whole process (nearby_discovery_process()); tests make their own per device.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "native_transport/native_sessions.h"
#include "nearby/mdns/responder.h"
#include "nearby/nearby.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::discovery {

using ResponderFactory = std::function<Result<std::shared_ptr<nearby::mdns::Responder>>()>;

struct DiscoveryEnvironment {
  ResponderFactory create_responder;  // empty: a responder on every multicast interface
  std::shared_ptr<native_transport::NativeSessions> native_sessions;  // empty: the process's own
  platform::net::ListenOn exchange_listen_on = platform::net::ListenOn::AllIPv4;
};

class NearbyDiscovery {
 public:
  [[nodiscard]] static std::shared_ptr<NearbyDiscovery> create(std::shared_ptr<nearby::Nearby> nearby,
                                                               DiscoveryEnvironment environment = {});

  [[nodiscard]] const std::shared_ptr<nearby::Nearby>& nearby() const { return nearby_; }
  [[nodiscard]] const std::shared_ptr<native_transport::NativeSessions>& native_sessions() const {
    return native_sessions_;
  }
  [[nodiscard]] platform::net::ListenOn exchange_listen_on() const { return exchange_listen_on_; }

  // nearby_daemon: the responder, created when absent; "mDNS unavailable: {}" when it cannot be.
  [[nodiscard]] Result<std::shared_ptr<nearby::mdns::Responder>> daemon(nearby::Nearby::State::Guard& locked);
  // The responder if one was made; never creates one.
  [[nodiscard]] std::shared_ptr<nearby::mdns::Responder> existing_responder(nearby::Nearby::State::Guard& locked) const;

 private:
  NearbyDiscovery(std::shared_ptr<nearby::Nearby> nearby, DiscoveryEnvironment environment);

  std::shared_ptr<nearby::Nearby> nearby_;
  ResponderFactory create_responder_;
  std::shared_ptr<native_transport::NativeSessions> native_sessions_;
  platform::net::ListenOn exchange_listen_on_;
  // Guarded by the nearby state's lock.
  std::shared_ptr<nearby::mdns::Responder> responder_;
};

// Discovery for nearby_process() and native_sessions_process(), made on first use and kept until
// the process ends.
[[nodiscard]] const std::shared_ptr<NearbyDiscovery>& nearby_discovery_process();

}  // namespace zarvi::discovery
