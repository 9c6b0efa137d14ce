// The invited side of one exchange connection: read one invite, check its expiry window and size,
// queue it for the user while the device is visible, wait for the answer and write it. Every
// refusal closes the connection without a word; nothing about the failure goes on the wire.
#pragma once

#include "nearby/nearby.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::nearby {

inline constexpr std::uint64_t kLateToleranceMs = 30'000;
inline constexpr std::uint64_t kEarlyToleranceMs = 150'000;
inline constexpr std::size_t kMaxQueuedToken = 16'384;

// Runs the whole exchange; the connection is closed when it returns.
void nearby_handle_exchange(Nearby& nearby, platform::net::TcpStream stream);

}  // namespace zarvi::nearby
