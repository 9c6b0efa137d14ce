// Builder of XX handshake states.
#include "native_transport/noise/builder.h"

namespace zarvi::native_transport::noise {

// Collects the inputs of a handshake through setters that return the builder for chaining, then
// turns them into a HandshakeState. Both public build calls end in build(), which takes the role
// and fails unless a local private key was set before. It works on copies, so one builder can
// build several times.
Result<KeyPair> Builder::generate_keypair() const { return generate_key_pair(); }

Builder& Builder::local_private_key(const SecretKey& key) {
  local_private_key_ = key;
  return *this;
}

Builder& Builder::prologue(std::span<const std::uint8_t> bytes) {
  // Replaces an earlier prologue rather than adding to it.
  prologue_.assign(bytes.begin(), bytes.end());
  return *this;
}

Builder& Builder::fixed_ephemeral_for_testing(const SecretKey& key) {
  fixed_ephemeral_ = key;
  return *this;
}

Result<HandshakeState> Builder::build_initiator() const { return build(Role::Initiator); }

Result<HandshakeState> Builder::build_responder() const { return build(Role::Responder); }

Result<HandshakeState> Builder::build(Role role) const {
  if (!local_private_key_) return fail("local private key missing");
  auto local_static = ZARVI_TRY(key_pair_from_private(*local_private_key_));
  std::optional<KeyPair> ephemeral;
  if (fixed_ephemeral_) ephemeral = ZARVI_TRY(key_pair_from_private(*fixed_ephemeral_));
  return HandshakeState::create(params_.name, role, std::move(local_static), prologue_, std::move(ephemeral));
}

}  // namespace zarvi::native_transport::noise
