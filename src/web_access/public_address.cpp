#include "web_access/public_address.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarvi::web_access {

namespace {

struct Range {
  std::array<std::uint8_t, 16> prefix;  // IPv4 ranges use the first four octets
  unsigned bits;
};

// Special-purpose blocks of the IANA IPv4 registry (RFC 6890 and its updates) that a request on
// the page's behalf must never reach. 192.0.0.0/24 is refused whole, without its exceptions.
constexpr Range kReservedIpv4[] = {
    {{0, 0, 0, 0}, 8},        // "this network" (RFC 791)
    {{10, 0, 0, 0}, 8},       // private (RFC 1918)
    {{127, 0, 0, 0}, 8},      // loopback (RFC 1122)
    {{100, 64, 0, 0}, 10},    // shared address space (RFC 6598)
    {{169, 254, 0, 0}, 16},   // link-local (RFC 3927)
    {{172, 16, 0, 0}, 12},    // private (RFC 1918)
    {{192, 0, 0, 0}, 24},     // IETF protocol assignments (RFC 6890)
    {{192, 0, 2, 0}, 24},     // documentation TEST-NET-1 (RFC 5737)
    {{192, 168, 0, 0}, 16},   // private (RFC 1918)
    {{198, 18, 0, 0}, 15},    // benchmarking (RFC 2544)
    {{198, 51, 100, 0}, 24},  // documentation TEST-NET-2 (RFC 5737)
    {{203, 0, 113, 0}, 24},   // documentation TEST-NET-3 (RFC 5737)
    {{224, 0, 0, 0}, 3},      // multicast, reserved and broadcast (RFC 5771, RFC 1112, RFC 919)
};

// Blocks of the IANA IPv6 special-purpose registry and address architecture (RFC 4291).
constexpr Range kReservedIpv6[] = {
    {{}, 128},                                                // unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // loopback
    {{0xFC}, 7},                                              // unique local (RFC 4193)
    {{0xFE, 0x80}, 9},                                        // link-local and site-local (RFC 3879)
    {{0xFF}, 8},                                              // multicast
    {{0x01, 0x00}, 64},                                       // discard-only (RFC 6666)
    {{0x20, 0x01, 0x0D, 0xB8}, 32},                           // documentation (RFC 3849)
    // Local-use IPv4/IPv6 translation (RFC 8215): where the IPv4 address sits inside depends on
    // the network's own prefix length, so none of it can be judged by an IPv4 address.
    {{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48},
};

// IPv6 forms that carry an IPv4 address, with the offset of its four octets.
struct Embedding {
  Range range;
  std::size_t ipv4_offset;
};

constexpr Embedding kEmbeddedIpv4[] = {
    {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96}, 12},  // IPv4-mapped (RFC 4291)
    {{{}, 96}, 12},                                          // IPv4-compatible (RFC 4291)
    {{{0x00, 0x64, 0xFF, 0x9B}, 96}, 12},                    // NAT64 well-known prefix (RFC 6052)
    {{{0x20, 0x02}, 16}, 2},                                 // 6to4 (RFC 3056)
};

bool in_range(const std::uint8_t* address, const Range& range) {
  for (unsigned bit = 0; bit < range.bits; bit += 8) {
    const unsigned take = range.bits - bit >= 8 ? 8 : range.bits - bit;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - take));
    if ((address[bit / 8] & mask) != (range.prefix[bit / 8] & mask)) return false;
  }
  return true;
}

template <std::size_t N>
bool in_any(const std::uint8_t* address, const Range (&ranges)[N]) {
  for (const Range& range : ranges) {
    if (in_range(address, range)) return true;
  }
  return false;
}

// :: and ::1 lie in ::/96 but are the unspecified and loopback addresses, not IPv4 ones.
bool is_unspecified_or_loopback(const base::IpAddress& address) {
  for (std::size_t i = 0; i < 15; ++i) {
    if (address.octets[i] != 0) return false;
  }
  return address.octets[15] <= 1;
}

}  // namespace

bool is_public_address(const base::IpAddress& address) noexcept {
  const std::uint8_t* octets = address.octets.data();
  if (address.family == base::IpAddress::Family::V4) return !in_any(octets, kReservedIpv4);
  if (!is_unspecified_or_loopback(address)) {
    for (const Embedding& embedding : kEmbeddedIpv4) {
      if (in_range(octets, embedding.range)) return !in_any(octets + embedding.ipv4_offset, kReservedIpv4);
    }
  }
  return !in_any(octets, kReservedIpv6);
}

}  // namespace zarvi::web_access
