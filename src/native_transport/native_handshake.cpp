#include "native_transport/native_handshake.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string_view>

#include "base/local_network_address.h"
#include "native_transport/native_frame.h"
#include "native_transport/noise/builder.h"
#include "native_transport/noise/noise_params.h"
#include "platform/net/tcp_connect.h"

namespace zarvi::native_transport {

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 8s;
// Every handshake read: a peer that stops sending ties a thread up for at most this long per read.
constexpr auto kReadTimeout = 10s;
constexpr std::size_t kScratchSize = 1024;

using Scratch = std::array<std::uint8_t, kScratchSize>;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<std::string> read_handshake(net::TcpStream& stream) {
  return native_read_handshake_frame(stream, net::deadline_after(kReadTimeout));
}

Result<noise::KeyPair> fresh_key_pair() {
  auto params = noise::parse_protocol_name(kNativeProtocolName);
  if (!params) return fail("noise params: " + params.error());
  auto pair = noise::Builder(std::move(*params)).generate_keypair();
  if (!pair) return fail("keypair: " + pair.error());
  return pair;
}

Result<noise::HandshakeState> build(noise::Role role, const noise::KeyPair& own, std::span<const std::uint8_t> prologue) {
  auto params = noise::parse_protocol_name(kNativeProtocolName);
  if (!params) return fail("noise params: " + params.error());
  noise::Builder builder(std::move(*params));
  builder.local_private_key(own.private_key).prologue(prologue);
  const bool initiator = role == noise::Role::Initiator;
  auto state = initiator ? builder.build_initiator() : builder.build_responder();
  if (!state) return fail((initiator ? "initiator: " : "responder: ") + state.error());
  return state;
}

// The next handshake message, with an empty payload, as one handshake frame.
Result<void> send_message(noise::HandshakeState& handshake, net::TcpStream& stream, std::string_view label) {
  Scratch scratch{};
  auto length = handshake.write_message({}, scratch);
  if (!length) return fail(std::string(label) + ": " + length.error());
  return native_write_handshake_frame(stream, text_of(std::span(scratch).first(*length)), net::kNoDeadline);
}

// The next handshake frame, read as the next handshake message; its payload is ignored.
Result<void> receive_message(noise::HandshakeState& handshake, net::TcpStream& stream, std::string_view label) {
  const std::string message = ZARVI_TRY(read_handshake(stream));
  Scratch scratch{};
  auto read = handshake.read_message(bytes_of(message), scratch);
  if (!read) return fail(std::string(label) + ": " + read.error());
  return {};
}

// Every frame is one write, and the handshake's come back to back before an answer: held back by
// Nagle's algorithm, a frame would wait out the peer's delayed acknowledgement (about 40 ms each),
// and 16 KiB transport frames (below the loopback segment size) stall the same way under load. A
// socket that refuses the option still works, only slower, so the refusal is not an error.
void send_at_once(net::TcpStream& stream) { (void)stream.set_small_writes(net::SmallWrites::Immediate); }

}  // namespace

Result<NativeLink> native_enter_transport(net::TcpStream stream, noise::HandshakeState handshake) {
  const noise::Digest& hash = handshake.handshake_hash();
  std::vector<std::uint8_t> handshake_hash(hash.begin(), hash.end());
  auto transport = std::move(handshake).into_transport();
  if (!transport) return fail("transport mode: " + transport.error());
  return NativeLink{.handshake_hash = std::move(handshake_hash),
                    .transport = std::move(*transport),
                    .stream = std::move(stream)};
}

Result<NativeLink> native_accept_handshake(net::TcpStream stream) {
  send_at_once(stream);
  const std::string commitment = ZARVI_TRY(read_handshake(stream));
  if (commitment.size() != noise::kKeyLength) return fail("invalid static commitment");
  noise::HandshakeState handshake = ZARVI_TRY(build(noise::Role::Responder, ZARVI_TRY(fresh_key_pair()),
                                                    bytes_of(commitment)));
  ZARVI_TRY(receive_message(handshake, stream, "hs1"));
  ZARVI_TRY(send_message(handshake, stream, "hs2"));
  ZARVI_TRY(receive_message(handshake, stream, "hs3"));
  const std::optional<noise::PublicKey> remote = handshake.remote_static();
  if (!remote) return fail("no remote static after handshake");
  // The key the initiator authenticated must be the one it committed to in plain.
  if (!std::ranges::equal(*remote, bytes_of(commitment))) return fail("static commitment mismatch");
  return native_enter_transport(std::move(stream), std::move(handshake));
}

Result<NativeLink> native_initiate(nearby::Nearby& nearby, const std::string& peer_id) {
  const auto target = nearby::nearby_peer_transport_addr(nearby, peer_id);
  if (!target) return fail("that device is not nearby");
  if (!base::is_local_network_address(target->first)) return fail("refusing to connect to a non-private address");
  auto connected = net::connect_tcp(target->first, target->second, net::deadline_after(kConnectTimeout));
  if (!connected) return fail("could not reach that device");
  net::TcpStream stream = std::move(*connected);
  send_at_once(stream);

  const noise::KeyPair own = ZARVI_TRY(fresh_key_pair());
  ZARVI_TRY(native_write_handshake_frame(stream, text_of(own.public_key), net::kNoDeadline));
  noise::HandshakeState handshake = ZARVI_TRY(build(noise::Role::Initiator, own, own.public_key));
  ZARVI_TRY(send_message(handshake, stream, "hs1"));
  ZARVI_TRY(receive_message(handshake, stream, "hs2"));
  ZARVI_TRY(send_message(handshake, stream, "hs3"));
  return native_enter_transport(std::move(stream), std::move(handshake));
}

}  // namespace zarvi::native_transport
