// Opening a native connection: the plain commitment frame (the initiator's static public key for
// this connection, also the Noise prologue), the three Noise XX messages with empty payloads, and
// the switch into transport mode. Both sides make a fresh static key pair for every connection; what
// the two ends share is the handshake hash, shown as the plate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "native_transport/noise/handshake_state.h"
#include "native_transport/noise/transport_state.h"
#include "nearby/nearby.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::native_transport {

inline constexpr const char* kNativeProtocolName = "Noise_XX_25519_ChaChaPoly_BLAKE2s";

// A finished handshake, until the session registry takes it apart.
struct NativeLink {
  std::vector<std::uint8_t> handshake_hash;
  noise::TransportState transport;
  platform::net::TcpStream stream;
};

// Consumes both; on failure the stream is closed with them.
[[nodiscard]] Result<NativeLink> native_enter_transport(platform::net::TcpStream stream, noise::HandshakeState handshake);

// The responder's side on an accepted connection; the connection is closed on any failure.
[[nodiscard]] Result<NativeLink> native_accept_handshake(platform::net::TcpStream stream);

// The initiator's side: connects to the nearby peer's transport port (private addresses only).
[[nodiscard]] Result<NativeLink> native_initiate(nearby::Nearby& nearby, const std::string& peer_id);

}  // namespace zarvi::native_transport
