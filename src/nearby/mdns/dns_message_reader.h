// Reads a DNS message from a received datagram. Everything in it comes from the network: every
// length and count is checked against the bytes actually there, and compressed names may only point
// backwards, so a crafted packet can neither read past its end nor loop.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "nearby/mdns/dns_message.h"

namespace zarvi::nearby::mdns {

[[nodiscard]] Result<DnsMessage> read_dns_message(std::span<const std::uint8_t> packet);

}  // namespace zarvi::nearby::mdns
