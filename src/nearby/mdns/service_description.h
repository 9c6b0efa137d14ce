// What a device advertises over mDNS: one DNS-SD service instance with its host name, addresses,
// port and TXT entries. `build_service` checks every name and entry against the DNS limits once,
// so the responder can write the records without failing later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"

namespace zarvi::nearby::mdns {

struct TxtEntry {
  std::string key;
  std::string value;  // raw bytes

  friend bool operator==(const TxtEntry&, const TxtEntry&) = default;
};

struct ServiceDescription {
  std::string service_type;   // "_zarvi._tcp.local."
  std::string instance_name;  // "zarvi-XXXXXXXXXX"
  std::string host_name;      // instance + ".local."
  std::vector<base::IpAddress> addresses;
  // The addresses announced are then those of the interface a packet leaves or arrives on.
  bool automatic_addresses = false;
  std::uint16_t port = 0;
  std::vector<TxtEntry> txt;  // in order

  // The instance name, a dot and the service type.
  [[nodiscard]] std::string full_name() const;
};

// Checks the names (labels of 1 to 63 bytes, names of at most 255 bytes, a service type of the form
// "_x._tcp.local." or "_x._udp.local.", a host name under ".local.") and the TXT entries (a
// non-empty key without "=", key "=" value at most 255 bytes). With no address given, automatic
// addresses are switched on. Error texts are short phrases naming what is wrong.
[[nodiscard]] Result<ServiceDescription> build_service(std::string service_type, std::string instance_name,
                                                       std::string host_name,
                                                       std::vector<base::IpAddress> addresses,
                                                       std::uint16_t port, std::vector<TxtEntry> txt);

}  // namespace zarvi::nearby::mdns
