#include "nearby/nearby_exchange_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>

#include "base/named_thread.h"
#include "nearby/nearby_inbound.h"
#include "platform/net/accept_loop.h"

namespace zarvi::nearby {

namespace net = platform::net;

namespace {

struct Ipv4Block {
  std::uint32_t network;
  int prefix;
};

// RFC 1918 private networks, RFC 1122 loopback and RFC 3927 link-local: the networks a nearby
// device can share with us.
constexpr std::array kExchangeSources{
    Ipv4Block{0x0A000000, 8},   // 10.0.0.0/8
    Ipv4Block{0x7F000000, 8},   // 127.0.0.0/8
    Ipv4Block{0xA9FE0000, 16},  // 169.254.0.0/16
    Ipv4Block{0xAC100000, 12},  // 172.16.0.0/12
    Ipv4Block{0xC0A80000, 16},  // 192.168.0.0/16
};

}  // namespace

bool is_exchange_source(const sockaddr* peer) {
  if (peer == nullptr || peer->sa_family != AF_INET) return false;
  const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr.s_addr);
  for (const Ipv4Block& block : kExchangeSources) {
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - block.prefix);
    if ((address & mask) == block.network) return true;
  }
  return false;
}

Result<void> nearby_open_exchange_listener(const std::shared_ptr<Nearby>& nearby, NearbyState& state,
                                           net::ListenOn where) {
  if (state.exchange_port) return {};
  auto bound = net::TcpListener::bind(where, 0);
  if (!bound) return fail("Could not open a nearby port: " + bound.error());
  auto listener = std::make_shared<net::TcpListener>(std::move(*bound));
  const std::uint16_t port = listener->port();

  auto started = base::start_named_thread("nearby-accept", [nearby, listener] {
    net::serve_with_threads(
        *listener, {.thread_name = "nearby-exchange", .max_connections = kMaxExchangeConnections},
        [nearby](net::TcpStream stream) { nearby_handle_exchange(*nearby, std::move(stream)); },
        [](const net::TcpStream& stream) { return is_exchange_source(stream.peer()); });
  });
  if (!started) return fail("Could not open a nearby port: " + started.error());
  state.exchange_port = port;
  state.exchange_listener = std::move(listener);
  return {};
}

}  // namespace zarvi::nearby
