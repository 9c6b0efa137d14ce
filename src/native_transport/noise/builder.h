// Builds handshake states: from parameters, with a local private key and a prologue, as initiator
// or responder; also makes fresh static key pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "native_transport/noise/handshake_state.h"
#include "native_transport/noise/key_pair.h"
#include "native_transport/noise/noise_params.h"

namespace zarvi::native_transport::noise {

class Builder {
 public:
  explicit Builder(NoiseParams params) : params_(std::move(params)) {}

  [[nodiscard]] Result<KeyPair> generate_keypair() const;

  Builder& local_private_key(const SecretKey& key);
  Builder& prologue(std::span<const std::uint8_t> bytes);

  // NOTE: only the published test vectors need a known ephemeral key; production code never calls it.
  Builder& fixed_ephemeral_for_testing(const SecretKey& key);

  [[nodiscard]] Result<HandshakeState> build_initiator() const;
  [[nodiscard]] Result<HandshakeState> build_responder() const;

 private:
  [[nodiscard]] Result<HandshakeState> build(Role role) const;

  NoiseParams params_;
  std::optional<SecretKey> local_private_key_;
  std::vector<std::uint8_t> prologue_;
  std::optional<SecretKey> fixed_ephemeral_;
};

}  // namespace zarvi::native_transport::noise
