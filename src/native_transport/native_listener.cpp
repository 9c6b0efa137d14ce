/*
 * Accepts inbound connections and turns each completed handshake into a registered session.
 * Starting happens under the listener lock, so calls that overlap cannot bind twice. After that
 * the accept loop filters sources and hands each stream to a handshake thread, which reaches the
 * registry through a weak pointer.
 */
#include "native_transport/native_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utility>

#include "base/local_network_address.h"
#include "platform/net/accept_loop.h"

namespace zarvi::native_transport {

namespace net = platform::net;

bool is_native_source(const sockaddr* peer) {
  if (peer == nullptr || peer->sa_family != AF_INET) return false;
  return base::is_local_network_ipv4(ntohl(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr.s_addr));
}

void native_session_thread(NativeSessions& sessions, net::TcpStream stream) {
  auto link = native_accept_handshake(std::move(stream));
  if (!link) return;
  (void)sessions.register_session(std::move(*link), Adopted::No);
}

Result<std::uint16_t> native_listen(const std::shared_ptr<NativeSessions>& sessions) {
  auto state = ZARVI_TRY(sessions->lock_listener());
  if (state->started) return state->port;

  auto bound = net::TcpListener::bind(sessions->listen_on(), 0);
  if (!bound) return fail("bind transport port: " + std::move(bound).error());
  auto listener = std::make_shared<net::TcpListener>(std::move(*bound));

  // The accept loop holds the registry weakly: a registry that ends (only ever in tests) stops the
  // listener, and the loop returns.
  const std::weak_ptr<NativeSessions> weak = sessions;
  auto started = sessions->start_thread("native-accept", [weak, listener] {
    net::serve_with_threads(
        *listener,
        {.thread_name = "native-hs",
         .max_connections = kMaxNativeHandshakes,
         .max_per_source = kMaxNativeHandshakesPerSource},
        [weak](net::TcpStream stream) {
          // The strong pointer keeps the registry alive through this handshake; if the registry is
          // already gone, the stream is dropped.
          if (auto sessions = weak.lock()) native_session_thread(*sessions, std::move(stream));
        },
        [](const net::TcpStream& stream) { return is_native_source(stream.peer()); });
  });
  if (!started) return fail("start accept thread: " + std::move(started).error());

  // Set only once the thread has started, so a failed bind or start leaves the next call free to
  // try again.
  state->started = true;
  state->port = listener->port();
  state->listener = std::move(listener);
  return state->port;
}

}  // namespace zarvi::native_transport
