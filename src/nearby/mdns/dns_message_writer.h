// Writes a DNS message for sending, with names compressed against the names written before them
// (RFC 1035 section 4.1.4).
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "nearby/mdns/dns_message.h"

namespace zarvi::nearby::mdns {

// The largest message we send: RFC 6762 section 17 allows 9000 bytes including the IP and UDP
// headers; staying within a 1500-byte Ethernet frame avoids fragments.
inline constexpr std::size_t kMaxMessageLength = 1440;

// An error when a label, name or TXT string exceeds its limit, or a record type does not match its
// data; the size of the whole message is the caller's to check.
[[nodiscard]] Result<std::vector<std::uint8_t>> write_dns_message(const DnsMessage& message);

}  // namespace zarvi::nearby::mdns
