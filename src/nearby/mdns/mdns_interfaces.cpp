/*
 * Builds the list of usable interfaces from the system's address list and decides whether a sender
 * shares a link with one of them. The system reports one entry per address, so entries are
 * gathered by interface index before they become a vector. Netmasks are stored as prefix lengths,
 * which on_link later uses to compare a sender with each of the interface's own addresses.
 */
#include "nearby/mdns/mdns_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>

namespace zarvi::nearby::mdns {

namespace {

int prefix_length(const std::uint8_t* mask, std::size_t bytes) {
  int length = 0;
  for (std::size_t i = 0; i < bytes; ++i) length += std::popcount(mask[i]);
  return length;
}

bool same_prefix(const base::IpAddress& a, const base::IpAddress& b, int length) {
  for (int bit = 0; bit < length; ++bit) {
    int mask = 0x80 >> (bit % 8);
    if ((a.octets[bit / 8] & mask) != (b.octets[bit / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

bool MdnsInterface::on_link(const base::IpAddress& source) const {
  const auto& addresses = source.family == base::IpAddress::Family::V4 ? ipv4 : ipv6;
  // Routers do not forward link-local sources, so such a sender needs no matching prefix.
  if (source.is_ipv6_link_local()) return true;
  return std::any_of(addresses.begin(), addresses.end(), [&](const InterfaceAddress& own) {
    return same_prefix(own.address, source, own.prefix_length);
  });
}

Result<std::vector<MdnsInterface>> list_mdns_interfaces(const std::vector<std::string>& wanted) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return fail(std::strerror(errno));
  std::map<unsigned, MdnsInterface> by_index;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Both pointers may be null in a getifaddrs entry, and both are dereferenced below.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_MULTICAST) == 0) continue;
    std::string name = entry->ifa_name;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    unsigned index = ::if_nametoindex(entry->ifa_name);
    // Zero means the name no longer resolves, as when the interface disappears after the list was
    // taken.
    if (index == 0) continue;
    // The first entry for an index creates the interface; later ones rewrite the same name and
    // flags and add their address.
    MdnsInterface& interface = by_index[index];
    interface.name = name;
    interface.index = index;
    interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if (entry->ifa_addr->sa_family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->sin_addr);
      interface.ipv4.push_back({.address = base::IpAddress::v4(bytes[0], bytes[1], bytes[2], bytes[3]),
                                .prefix_length = prefix_length(reinterpret_cast<const std::uint8_t*>(&mask->sin_addr), 4)});
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      const auto* mask = reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask);
      std::array<std::uint8_t, 16> octets{};
      std::memcpy(octets.data(), &address->sin6_addr, 16);
      interface.ipv6.push_back({.address = base::IpAddress::v6(octets),
                                .prefix_length = prefix_length(reinterpret_cast<const std::uint8_t*>(&mask->sin6_addr), 16)});
    }
  }
  ::freeifaddrs(list);
  // Names and addresses were copied out, so nothing here points into the freed list.
  std::vector<MdnsInterface> interfaces;
  for (auto& [index, interface] : by_index) interfaces.push_back(std::move(interface));
  return interfaces;
}

}  // namespace zarvi::nearby::mdns
