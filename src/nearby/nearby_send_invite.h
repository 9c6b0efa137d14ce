// The inviting side of an exchange: find the peer, connect to its exchange port, send one invite
// and wait for the one answer on the same connection. Every failure is a sentence for the user.
#pragma once

#include <cstdint>
#include <string>

#include "base/ip_address.h"
#include "base/result.h"
#include "nearby/nearby.h"

namespace zarvi::nearby {

struct InviteTarget {
  base::IpAddress address;
  std::uint16_t exchange_port = 0;
};

// The peer's address and exchange port: "That invite is too large to send." for a token over
// 131,072 bytes, "nearby state poisoned", "That device is no longer nearby.". Holds the lock only
// for the lookup.
[[nodiscard]] Result<InviteTarget> nearby_invite_target(Nearby& nearby, const std::string& peer_id,
                                                        const std::string& token);

// Blocks for the whole exchange; gives the reply's token or the message for the user. Connects
// only to private, loopback and link-local addresses, as a native session does: "refusing to
// connect to a non-private address" otherwise.
[[nodiscard]] Result<std::string> nearby_send_invite(const Nearby& nearby, const InviteTarget& target,
                                                     const std::string& token);

}  // namespace zarvi::nearby
