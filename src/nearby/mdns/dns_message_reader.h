// Reads a DNS message from a received datagram. Everything in it comes from the network: every
// length and count is checked against the bytes actually there, and compressed names may only point
// backwards, so a crafted packet can neither read past its end nor loop. A record whose data does
// not decode as its type says is left out and the rest of the message read: its length frames it.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "nearby/mdns/dns_message.h"

namespace zarvi::nearby::mdns {

[[nodiscard]] Result<DnsMessage> read_dns_message(std::span<const std::uint8_t> packet);

}  // namespace zarvi::nearby::mdns
