// The native listener: bound once per device on the first successful native_listen and never
// closed while the registry lives. Its accept loop runs on a thread of its own and serves each
// connection's handshake on another; only private, loopback and link-local IPv4 sources are served,
// at most kMaxNativeHandshakes at once and kMaxNativeHandshakesPerSource of them from one source
// address, the rest are closed at once. A finished inbound handshake
// becomes a session that is not adopted.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "native_transport/native_sessions.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::native_transport {

// 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16; nothing else, IPv6 included.
[[nodiscard]] bool is_native_source(const sockaddr* peer);

// Starts the listener on the first successful call (0.0.0.0 or as the environment says, port 0),
// accept loop + one handshake thread per connection (only private/loopback/link-local IPv4 sources,
// at most kMaxNativeHandshakes at once, kMaxNativeHandshakesPerSource from one address, more closed
// at once); gives the port.
[[nodiscard]] Result<std::uint16_t> native_listen(const std::shared_ptr<NativeSessions>& sessions);

// One handshake thread's work: the responder's handshake, then registration as not adopted. Both
// failures are dropped without a word (the connection is closed by then).
void native_session_thread(NativeSessions& sessions, platform::net::TcpStream stream);

}  // namespace zarvi::native_transport
