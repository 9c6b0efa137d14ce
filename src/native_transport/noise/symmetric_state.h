// SymmetricState of "The Noise Protocol Framework": chaining key, handshake hash and the cipher state of
// the handshake.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "native_transport/noise/blake2s.h"
#include "native_transport/noise/cipher_state.h"

namespace zarvi::native_transport::noise {

// Both sides of a handshake must make the same calls with the same bytes in the same order,
// because each mix builds on the chaining key or hash left by the one before.
class SymmetricState {
 public:
  [[nodiscard]] static Result<SymmetricState> initialize(std::string_view protocol_name);

  [[nodiscard]] Result<void> mix_key(std::span<const std::uint8_t> input_key_material);
  [[nodiscard]] Result<void> mix_hash(std::span<const std::uint8_t> data);
  [[nodiscard]] bool has_key() const { return cipher_.has_key(); }
  // In Noise there is no tag before the first mix_key, so the length returned depends on
  // has_key().
  [[nodiscard]] Result<std::size_t> encrypt_and_hash(std::span<const std::uint8_t> plaintext,
                                                     std::span<std::uint8_t> out);
  [[nodiscard]] Result<std::size_t> decrypt_and_hash(std::span<const std::uint8_t> ciphertext,
                                                     std::span<std::uint8_t> out);
  // Noise gives the first state to initiator-to-responder messages, so the two sides take the pair
  // in opposite roles.
  [[nodiscard]] Result<std::pair<CipherState, CipherState>> split() const;
  // A reference into this object: copy the digest if it must outlive the state.
  [[nodiscard]] const Digest& handshake_hash() const { return hash_; }

 private:
  SymmetricState() = default;

  SecretKey chaining_key_;
  Digest hash_{};
  CipherState cipher_;
};

}  // namespace zarvi::native_transport::noise
