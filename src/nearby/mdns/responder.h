// Our own mDNS responder and DNS-SD browser (RFC 6762/6763, only what discovery needs). Once
// created it runs by itself on a thread of its own: it answers questions about the registered
// services, announces them, sends goodbyes when they go, and turns the answers of other devices
// into browse events. Probing and conflict resolution are left out: the instance names we register
// are random.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "nearby/mdns/browse_events.h"
#include "nearby/mdns/mdns_packet.h"
#include "nearby/mdns/service_description.h"

namespace zarvi::nearby::mdns {

struct ResponderOptions {
  // Interface names to use; empty = every interface that is up and multicast-capable.
  std::vector<std::string> interfaces;
  IpFamilies families = IpFamilies::Both;
};

class Responder {
 public:
  // Error texts complete "mDNS unavailable: {}" (e.g. when no socket opens).
  [[nodiscard]] static Result<std::shared_ptr<Responder>> create(ResponderOptions options = {});

  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // As shutdown().
  ~Responder();

  // For the end of the process: sends goodbyes for every service still registered, ends every
  // browse stream and stops the thread, waiting up to two seconds for the goodbyes to leave. Later
  // registrations and browses are refused; calling it again does nothing.
  void shutdown();

  // Announces the service (three times, one and two seconds apart) and answers for it from then on.
  [[nodiscard]] Result<void> register_service(const ServiceDescription& service);
  // Sends goodbyes; returns at once.
  void unregister(const std::string& full_name);
  [[nodiscard]] Result<std::shared_ptr<BrowseEvents>> browse(const std::string& service_type);
  // Ends every stream of that service type.
  void stop_browse(const std::string& service_type);

  struct Engine;

 private:
  explicit Responder(std::shared_ptr<Engine> engine);

  std::shared_ptr<Engine> engine_;
};

}  // namespace zarvi::nearby::mdns
