/*
 * Opens the device's exchange port and feeds accepted connections to nearby_handle_exchange on
 * threads of their own, subject to a source check and connection limits. The port enters the state
 * only after both the bind and the thread start have succeeded.
 */
#include "nearby/nearby_exchange_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

#include "base/local_network_address.h"
#include "base/named_thread.h"
#include "nearby/nearby_inbound.h"
#include "platform/net/accept_loop.h"

namespace zarvi::nearby {

namespace net = platform::net;

bool is_exchange_source(const sockaddr* peer) {
  if (peer == nullptr || peer->sa_family != AF_INET) return false;
  return base::is_local_network_ipv4(ntohl(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr.s_addr));
}

Result<void> nearby_open_exchange_listener(const std::shared_ptr<Nearby>& nearby, NearbyState& state,
                                           net::ListenOn where) {
  if (state.exchange_port) return {};
  auto bound = net::TcpListener::bind(where, 0);
  if (!bound) return fail("Could not open a nearby port: " + bound.error());
  auto listener = std::make_shared<net::TcpListener>(std::move(*bound));
  const std::uint16_t port = listener->port();

  // The thread holds its own references to the exchange and the listener, so neither can be
  // destroyed while the loop runs.
  auto started = base::start_named_thread("nearby-accept", [nearby, listener] {
    net::serve_with_threads(
        *listener,
        {.thread_name = "nearby-exchange",
         .max_connections = kMaxExchangeConnections,
         .max_per_source = kMaxExchangeConnectionsPerSource},
        [nearby](net::TcpStream stream) { nearby_handle_exchange(*nearby, std::move(stream)); },
        [](const net::TcpStream& stream) { return is_exchange_source(stream.peer()); });
  });
  // Nothing has been stored at this point, so a later call starts again with a fresh bind.
  if (!started) return fail("Could not open a nearby port: " + started.error());
  state.exchange_port = port;
  state.exchange_listener = std::move(listener);
  return {};
}

}  // namespace zarvi::nearby
