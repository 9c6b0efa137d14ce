// The two multicast sockets of the responder, UDP port 5353 on IPv4 (224.0.0.251) and IPv6
// (ff02::fb), shared with other mDNS programs on the host (SO_REUSEADDR + SO_REUSEPORT), joined to
// the group on each interface, multicast loop on so two programs on one host hear each other, TTL
// and hop limit 255. The interface of every send is chosen with IP_MULTICAST_IF /
// IPV6_MULTICAST_IF, because a multicast route may exist for one interface only, or for none.
#pragma once

#include <optional>
#include <set>

#include "base/result.h"
#include "base/unique_fd.h"
#include "nearby/mdns/mdns_interfaces.h"
#include "nearby/mdns/mdns_packet.h"

namespace zarvi::nearby::mdns {

class MdnsSockets {
 public:
  // The sockets of `families`, or the one of them that opens; the error text (the operating
  // system's) when none does.
  [[nodiscard]] static Result<MdnsSockets> open(IpFamilies families);

  // Joins the groups on the interfaces not joined yet; an interface that refuses is left out.
  void join(const std::vector<MdnsInterface>& interfaces);

  [[nodiscard]] int ipv4_fd() const noexcept { return ipv4_.get(); }
  [[nodiscard]] int ipv6_fd() const noexcept { return ipv6_.get(); }
  [[nodiscard]] bool has_ipv4() const noexcept { return ipv4_.valid(); }
  [[nodiscard]] bool has_ipv6() const noexcept { return ipv6_.valid(); }

  // One waiting datagram of that family; nothing when none waits (the sockets do not block).
  [[nodiscard]] std::optional<IncomingPacket> receive(base::IpAddress::Family family);
  // Best effort, as UDP is: a send that fails (an interface gone, an address not ready) is dropped.
  void send(const OutgoingPacket& packet);

 private:
  MdnsSockets(base::UniqueFd ipv4, base::UniqueFd ipv6) : ipv4_(std::move(ipv4)), ipv6_(std::move(ipv6)) {}

  base::UniqueFd ipv4_;
  base::UniqueFd ipv6_;
  std::set<unsigned> joined_ipv4_;
  std::set<unsigned> joined_ipv6_;
};

}  // namespace zarvi::nearby::mdns
