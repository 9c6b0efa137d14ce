// Addresses a nearby device can share with us: IPv4 private networks (10/8, 172.16/12,
// 192.168/16), loopback (127/8) and link-local (169.254/16); IPv6 loopback (exactly ::1),
// link-local (fe80::/10) and unique-local (fc00::/7). An IPv4 address written in IPv6 form
// (::ffff:a.b.c.d) is not one of them.
#pragma once

#include <cstdint>

#include "base/ip_address.h"

namespace zarvi::base {

// `address` in host byte order.
[[nodiscard]] bool is_local_network_ipv4(std::uint32_t address) noexcept;

[[nodiscard]] bool is_local_network_address(const IpAddress& address) noexcept;

}  // namespace zarvi::base
