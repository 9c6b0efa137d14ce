// The two ways a server takes its connections from a TcpListener:
// - serially, on the calling thread: the next connection is accepted only after the handler has
//   returned (the render server answers one client at a time);
// - one named thread per connection, with a cap on connections served at once in total and another
//   per source address: one over either cap is closed at once, and one whose thread cannot start is
//   dropped while the loop goes on.
// A failing accept (out of descriptors, …) pauses the loop briefly instead of spinning. Both loops
// return once the listener is stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/net/connection_counts.h"
#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::platform::net {

inline constexpr std::chrono::milliseconds kAcceptFailurePause{50};

using ConnectionHandler = std::function<void(TcpStream)>;

void serve_serially(TcpListener& listener, const ConnectionHandler& handler);

struct ThreadPerConnection {
  std::string thread_name;  // at most 15 bytes are kept
  std::size_t max_connections = 1;
  std::size_t max_per_source = kNoCapPerSource;  // of those, from one source address
};

// Decides from the connection alone (its peer address) whether it is served at all.
using AdmitConnection = std::function<bool(const TcpStream&)>;

// A connection that `admit` refuses is closed at once, before it counts against the cap; an empty
// `admit` serves every connection.
void serve_with_threads(TcpListener& listener, const ThreadPerConnection& threads, ConnectionHandler handler,
                        const AdmitConnection& admit = {});

}  // namespace zarvi::platform::net
