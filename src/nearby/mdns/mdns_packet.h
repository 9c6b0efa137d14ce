// A datagram as the protocol engine sees it: where it came from or where it goes, and its bytes.
// The sockets turn these into sendmsg/recvmsg calls; the engine never touches a socket, so it can
// be driven with packets in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/ip_address.h"

namespace zarvi::nearby::mdns {

using MdnsClock = std::chrono::steady_clock;

inline constexpr std::uint16_t kMdnsPort = 5353;
// The mDNS groups (RFC 6762 section 3).
[[nodiscard]] inline base::IpAddress mdns_group_v4() { return base::IpAddress::v4(224, 0, 0, 251); }
[[nodiscard]] inline base::IpAddress mdns_group_v6() {
  return base::IpAddress::v6({0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb});
}

enum class IpFamilies { Both, Ipv4Only, Ipv6Only };

struct UnicastTarget {
  base::IpAddress address;
  std::uint16_t port = 0;
};

struct IncomingPacket {
  unsigned interface_index = 0;
  base::IpAddress source;
  std::uint16_t source_port = 0;
  std::vector<std::uint8_t> bytes;
  // Sent to the mDNS group rather than to one of our addresses.
  bool to_group = true;
};

struct OutgoingPacket {
  unsigned interface_index = 0;
  base::IpAddress::Family family = base::IpAddress::Family::V4;
  std::optional<UnicastTarget> unicast;  // nothing: the family's mDNS group
  std::vector<std::uint8_t> bytes;
};

}  // namespace zarvi::nearby::mdns
