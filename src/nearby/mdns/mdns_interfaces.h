// The network interfaces mDNS runs on: up and multicast-capable, each with its own addresses and
// their prefixes (the responder announces an interface's own addresses on it, and takes packets only
// from senders on that interface's link).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"

namespace zarvi::nearby::mdns {

struct InterfaceAddress {
  base::IpAddress address;
  int prefix_length = 0;

  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

struct MdnsInterface {
  std::string name;
  unsigned index = 0;
  std::vector<InterfaceAddress> ipv4;  // in the order the system lists them
  std::vector<InterfaceAddress> ipv6;
  // The loopback interface: what arrives on it was sent by this machine.
  bool loopback = false;

  // True when `source` is on this interface's link: inside one of its prefixes, or an IPv6
  // link-local address.
  [[nodiscard]] bool on_link(const base::IpAddress& source) const;

  friend bool operator==(const MdnsInterface&, const MdnsInterface&) = default;
};

// Interfaces that are up and multicast-capable, in index order; only those named in `wanted` when
// it is not empty. The error text is the operating system's.
[[nodiscard]] Result<std::vector<MdnsInterface>> list_mdns_interfaces(const std::vector<std::string>& wanted);

}  // namespace zarvi::nearby::mdns
