// The public-address test: an IP address is public unless it lies in one of the reserved,
// private, loopback, link-local, documentation or multicast ranges. An IPv6 address that carries
// an IPv4 address is judged by that IPv4 address: the IPv4-mapped (::ffff:0:0/96) and
// IPv4-compatible (::/96, except :: and ::1) forms, NAT64 (64:ff9b::/96) and 6to4 (2002::/16),
// since a translating gateway or relay delivers to the IPv4 address. The local-use NAT64 prefix
// (64:ff9b:1::/48) is never public.
#pragma once

#include "base/ip_address.h"

namespace zarvi::web_access {

[[nodiscard]] bool is_public_address(const base::IpAddress& address) noexcept;

}  // namespace zarvi::web_access
