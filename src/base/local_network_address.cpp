/*
 * Tests whether an address is local by masking off its host bits: IPv4 octets are packed into one
 * number and compared with a table of blocks, while IPv6 is judged by its leading bits or, for
 * loopback, by all sixteen octets.
 */
#include "base/local_network_address.h"

#include <array>

namespace zarvi::base {

namespace {

struct Ipv4Block {
  std::uint32_t network;
  int prefix;
};

constexpr std::array kLocalIpv4{
    Ipv4Block{0x0A000000, 8},   // 10.0.0.0/8
    Ipv4Block{0x7F000000, 8},   // 127.0.0.0/8
    Ipv4Block{0xA9FE0000, 16},  // 169.254.0.0/16
    Ipv4Block{0xAC100000, 12},  // 172.16.0.0/12
    Ipv4Block{0xC0A80000, 16},  // 192.168.0.0/16
};

}  // namespace

bool is_local_network_ipv4(std::uint32_t address) noexcept {
  for (const Ipv4Block& block : kLocalIpv4) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefix);
    if ((address & mask) == block.network) return true;
  }
  return false;
}

bool is_local_network_address(const IpAddress& address) noexcept {
  const auto& o = address.octets;
  if (address.family == IpAddress::Family::V4) {
    return is_local_network_ipv4(std::uint32_t{o[0]} << 24 | std::uint32_t{o[1]} << 16 | std::uint32_t{o[2]} << 8 |
                                 std::uint32_t{o[3]});
  }
  const std::uint16_t first = static_cast<std::uint16_t>(o[0] << 8 | o[1]);
  // Seven bits are compared, so first octets 0xfc and 0xfd both pass.
  if (address.is_ipv6_link_local() || (first & 0xfe00) == 0xfc00) return true;
  static constexpr std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return o == kLoopback;
}

}  // namespace zarvi::base
