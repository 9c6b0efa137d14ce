// The public-address test: an IP address is public unless it lies in one of the reserved,
// private, loopback, link-local, documentation or multicast ranges. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) is judged as its IPv4 address; no other IPv6 form is translated.
#pragma once

#include "base/ip_address.h"

namespace zarvi::web_access {

[[nodiscard]] bool is_public_address(const base::IpAddress& address) noexcept;

}  // namespace zarvi::web_access
