// SymmetricState: InitializeSymmetric, MixKey, MixHash, EncryptAndHash, DecryptAndHash, Split.
#include "native_transport/noise/symmetric_state.h"

#include <algorithm>

namespace zarvi::native_transport::noise {

// Keeps the running hash, the chaining key and the current cipher of a handshake. The hash is the
// associated data of each encryption and then takes in the ciphertext, so both sides must make the
// same calls in the same order or a tag check fails. mix_key replaces chaining key and cipher
// together, and split derives the final two ciphers.
Result<SymmetricState> SymmetricState::initialize(std::string_view protocol_name) {
  SymmetricState state;
  std::span<const std::uint8_t> name_bytes(reinterpret_cast<const std::uint8_t*>(protocol_name.data()),
                                           protocol_name.size());
  // "Noise_XX_25519_ChaChaPoly_BLAKE2s" has 33 bytes, one too many for the copy, so it is hashed.
  if (name_bytes.size() <= kHashLength) {
    std::ranges::copy(name_bytes, state.hash_.begin());
  } else {
    state.hash_ = ZARVI_TRY(blake2s({name_bytes}));
  }
  state.chaining_key_ = SecretKey(std::span<const std::uint8_t, kKeyLength>(state.hash_));
  return state;
}

Result<void> SymmetricState::mix_key(std::span<const std::uint8_t> input_key_material) {
  auto keys = ZARVI_TRY(hkdf2(chaining_key_, input_key_material));
  chaining_key_ = std::move(keys.first);
  // A new CipherState starts again at nonce 0, which is sound because its key is new too.
  cipher_ = CipherState(std::move(keys.second));
  return {};
}

Result<void> SymmetricState::mix_hash(std::span<const std::uint8_t> data) {
  hash_ = ZARVI_TRY(blake2s({hash_, data}));
  return {};
}

Result<std::size_t> SymmetricState::encrypt_and_hash(std::span<const std::uint8_t> plaintext,
                                                     std::span<std::uint8_t> out) {
  auto length = ZARVI_TRY(cipher_.encrypt_with_ad(hash_, plaintext, out));
  ZARVI_TRY(mix_hash(out.first(length)));
  return length;
}

Result<std::size_t> SymmetricState::decrypt_and_hash(std::span<const std::uint8_t> ciphertext,
                                                     std::span<std::uint8_t> out) {
  auto length = ZARVI_TRY(cipher_.decrypt_with_ad(hash_, ciphertext, out));
  // Mixes in the ciphertext with its tag, the same bytes encrypt_and_hash mixes in, and only after
  // decryption has used the old hash.
  ZARVI_TRY(mix_hash(ciphertext));
  return length;
}

Result<std::pair<CipherState, CipherState>> SymmetricState::split() const {
  auto keys = ZARVI_TRY(hkdf2(chaining_key_, {}));
  return std::pair{CipherState(std::move(keys.first)), CipherState(std::move(keys.second))};
}

}  // namespace zarvi::native_transport::noise
