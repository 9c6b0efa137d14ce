// HandshakeState: WriteMessage and ReadMessage over the XX tokens.
#include "native_transport/noise/handshake_state.h"

#include <algorithm>

#include "native_transport/noise/chacha_poly.h"
#include "native_transport/noise/x25519.h"
#include "native_transport/noise/xx_pattern.h"

namespace zarvi::native_transport::noise {

// Runs one side of the handshake message by message, feeding the keys, shared secrets and payload
// of each into one SymmetricState. create() mixes in the prologue first, so both sides must give
// the same one. After that write_message and read_message take turns by role, and next_message_
// moves on only when a whole message has succeeded. An error while processing a message sets
// failed_, which blocks every later step, and into_transport() needs all messages done.
Result<HandshakeState> HandshakeState::create(std::string_view protocol_name, Role role, KeyPair local_static,
                                              std::span<const std::uint8_t> prologue,
                                              std::optional<KeyPair> fixed_ephemeral) {
  auto symmetric = ZARVI_TRY(SymmetricState::initialize(protocol_name));
  ZARVI_TRY(symmetric.mix_hash(prologue));
  return HandshakeState(std::move(symmetric), role, std::move(local_static), std::move(fixed_ephemeral));
}

bool HandshakeState::is_finished() const { return next_message_ >= kXxMessageCount; }

bool HandshakeState::our_turn_to_write() const {
  // Messages count from 0 and the initiator writes the even ones. At next_message_ 1 the turn flag
  // is false, so the initiator must read and the responder may write.
  bool initiators_turn = next_message_ % 2 == 0;
  return initiators_turn == (role_ == Role::Initiator);
}

Result<void> HandshakeState::mix_dh(const KeyPair& own, const std::optional<PublicKey>& remote) {
  if (!remote) return fail("remote key missing");
  auto shared = ZARVI_TRY(x25519_shared_secret(own.private_key, *remote));
  return symmetric_.mix_key(shared.bytes());
}

// Both sides reach the same secret from opposite halves: for ES the initiator joins its ephemeral
// key with the remote static one, and the responder its static key with the remote ephemeral one.
// A remote key not yet received is refused in mix_dh.
Result<void> HandshakeState::mix_token_dh(Token token) {
  if (!local_ephemeral_) return fail("local ephemeral key missing");
  bool initiator = role_ == Role::Initiator;
  switch (token) {
    case Token::EE: return mix_dh(*local_ephemeral_, remote_ephemeral_);
    case Token::ES: return initiator ? mix_dh(*local_ephemeral_, remote_static_) : mix_dh(local_static_, remote_ephemeral_);
    case Token::SE: return initiator ? mix_dh(local_static_, remote_ephemeral_) : mix_dh(*local_ephemeral_, remote_static_);
    case Token::SS: return mix_dh(local_static_, remote_static_);
    default: return fail("not a key agreement token");
  }
}

Result<std::size_t> HandshakeState::write_message(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  if (failed_) return fail("handshake already failed");
  if (is_finished()) return fail("handshake already finished");
  if (!our_turn_to_write()) return fail("not our turn to write");
  auto written = write_tokens(payload, out);
  // The tokens may already have changed the hash and keys, so no retry is possible, and even an
  // output buffer that is too small ends the handshake. A call out of turn returns earlier and
  // leaves it usable.
  if (!written) failed_ = true;
  return written;
}

Result<std::size_t> HandshakeState::write_tokens(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  // Compute the full length first so that nothing is written when the message cannot fit.
  std::size_t length = payload.size();
  // Foretells what has_key() will say at each token of the writing loop, since every key agreement
  // sets a cipher. With an empty payload the second XX message (e, ee, s, es) takes 32 + 48 + 16 =
  // 96 bytes.
  bool keyed = symmetric_.has_key();
  for (Token token : xx_message_tokens(next_message_)) {
    if (token == Token::E) length += kKeyLength;
    if (token == Token::S) length += kKeyLength + (keyed ? kTagLength : 0);
    if (token == Token::EE || token == Token::ES || token == Token::SE || token == Token::SS) keyed = true;
  }
  if (keyed) length += kTagLength;
  if (length > kMaxMessageLength) return fail("message too long");
  if (out.size() < length) return fail("output buffer too small");

  std::size_t at = 0;
  for (Token token : xx_message_tokens(next_message_)) {
    if (token == Token::E) {
      local_ephemeral_ = fixed_ephemeral_ ? std::move(*fixed_ephemeral_) : ZARVI_TRY(generate_key_pair());
      fixed_ephemeral_.reset();
      std::ranges::copy(local_ephemeral_->public_key, out.begin() + static_cast<std::ptrdiff_t>(at));
      ZARVI_TRY(symmetric_.mix_hash(local_ephemeral_->public_key));
      at += kKeyLength;
    } else if (token == Token::S) {
      at += ZARVI_TRY(symmetric_.encrypt_and_hash(local_static_.public_key, out.subspan(at)));
    } else {
      ZARVI_TRY(mix_token_dh(token));
    }
  }
  // Under a key even an empty payload yields a 16-byte tag, which covers the hash of everything
  // mixed in so far.
  at += ZARVI_TRY(symmetric_.encrypt_and_hash(payload, out.subspan(at)));
  ++next_message_;
  return at;
}

Result<std::size_t> HandshakeState::read_message(std::span<const std::uint8_t> message,
                                                 std::span<std::uint8_t> payload_out) {
  if (failed_) return fail("handshake already failed");
  if (is_finished()) return fail("handshake already finished");
  if (our_turn_to_write()) return fail("not our turn to read");
  if (message.size() > kMaxMessageLength) {
    failed_ = true;
    return fail("message too long");
  }
  // read_tokens stores the static key before the payload's tag is checked, so the earlier value is
  // kept here to be put back.
  auto known_static = remote_static_;
  auto read = read_tokens(message, payload_out);
  if (!read) {
    // A key from a message that did not authenticate as a whole is not the peer's.
    remote_static_ = known_static;
    failed_ = true;
  }
  return read;
}

Result<std::size_t> HandshakeState::read_tokens(std::span<const std::uint8_t> message,
                                                std::span<std::uint8_t> payload_out) {
  std::size_t at = 0;
  for (Token token : xx_message_tokens(next_message_)) {
    if (token == Token::E) {
      // The subtraction cannot wrap, as `at` grows only by lengths already checked against the
      // message.
      if (message.size() - at < kKeyLength) return fail("message too short");
      PublicKey key{};
      std::ranges::copy(message.subspan(at, kKeyLength), key.begin());
      remote_ephemeral_ = key;
      ZARVI_TRY(symmetric_.mix_hash(key));
      at += kKeyLength;
    } else if (token == Token::S) {
      // The static key carries a tag only if an earlier token has set a cipher: 48 bytes then,
      // otherwise 32.
      std::size_t length = kKeyLength + (symmetric_.has_key() ? kTagLength : 0);
      if (message.size() - at < length) return fail("message too short");
      PublicKey key{};
      ZARVI_TRY(symmetric_.decrypt_and_hash(message.subspan(at, length), key));
      remote_static_ = key;
      at += length;
    } else {
      ZARVI_TRY(mix_token_dh(token));
    }
  }
  auto rest = message.subspan(at);
  // Comes before the tag length is subtracted, which would wrap for a shorter rest. Under a key 20
  // bytes left mean a 4-byte payload, and 15 are refused.
  if (symmetric_.has_key() && rest.size() < kTagLength) return fail("message too short");
  std::size_t payload_length = rest.size() - (symmetric_.has_key() ? kTagLength : 0);
  if (payload_out.size() < payload_length) return fail("output buffer too small");
  auto length = ZARVI_TRY(symmetric_.decrypt_and_hash(rest, payload_out));
  ++next_message_;
  return length;
}

Result<TransportState> HandshakeState::into_transport() && {
  if (failed_) return fail("handshake failed");
  if (!is_finished()) return fail("handshake not finished");
  auto [initiator_to_responder, responder_to_initiator] = ZARVI_TRY(symmetric_.split());
  if (role_ == Role::Initiator) {
    return TransportState(std::move(initiator_to_responder), std::move(responder_to_initiator));
  }
  // Both sides derive the same pair, so the responder hands it over in the opposite order to pair
  // one side's sending with the other's receiving.
  return TransportState(std::move(responder_to_initiator), std::move(initiator_to_responder));
}

}  // namespace zarvi::native_transport::noise
