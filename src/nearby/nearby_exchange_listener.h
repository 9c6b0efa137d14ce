// The exchange listener: bound once per device and never closed, with an accept loop on a thread
// of its own that serves each connection on a thread of its own. Only sources on private,
// loopback and link-local IPv4 networks are served; the rest are closed at once. At most 48
// connections are served at once (32 pending invites keep theirs open, 16 more may be reading), at
// most 8 of them from one source address, so that one host cannot hold them all; more are closed
// at once, and one whose thread cannot start is dropped while the loop goes on.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <memory>

#include "base/result.h"
#include "nearby/nearby.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::nearby {

inline constexpr std::size_t kMaxExchangeConnections = 48;
inline constexpr std::size_t kMaxExchangeConnectionsPerSource = 8;

// 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16; nothing else, IPv6 included.
[[nodiscard]] bool is_exchange_source(const sockaddr* peer);

// With the state locked: when no exchange port is stored, binds the listener on `where` (port 0),
// starts the accept loop and stores the port. "Could not open a nearby port: {}" when binding
// fails (nothing is stored, the next call tries again). A stored port makes this do nothing.
[[nodiscard]] Result<void> nearby_open_exchange_listener(const std::shared_ptr<Nearby>& nearby, NearbyState& state,
                                                         platform::net::ListenOn where);

}  // namespace zarvi::nearby
