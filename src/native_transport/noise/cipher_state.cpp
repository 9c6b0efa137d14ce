// CipherState: EncryptWithAd / DecryptWithAd with the nonce 2^64-1 reserved.
#include "native_transport/noise/cipher_state.h"

#include <algorithm>
#include <limits>

namespace zarvi::native_transport::noise {

namespace {

// Before a key is set a message passes through unchanged.
Result<std::size_t> copy_unkeyed(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (out.size() < in.size()) return fail("output buffer too small");
  std::ranges::copy(in, out.begin());
  return in.size();
}

}  // namespace

// The last usable nonce is 2^64-2. Refusing the maximum also keeps ++nonce_ from wrapping to 0 and
// using a nonce twice under one key.
Result<void> CipherState::check_nonce() const {
  if (nonce_ == std::numeric_limits<std::uint64_t>::max()) return fail("nonce exhausted");
  return {};
}

Result<std::size_t> CipherState::encrypt_with_ad(std::span<const std::uint8_t> ad,
                                                 std::span<const std::uint8_t> plaintext,
                                                 std::span<std::uint8_t> out) {
  // Without a key `ad` goes unused and the nonce does not move.
  if (!cipher_) return copy_unkeyed(plaintext, out);
  ZARVI_TRY(check_nonce());
  ZARVI_TRY(cipher_->encrypt(nonce_, ad, plaintext, out));
  // Reached only when the cipher succeeded, so the counter matches the messages really produced.
  ++nonce_;
  return plaintext.size() + kTagLength;
}

Result<std::size_t> CipherState::decrypt_with_ad(std::span<const std::uint8_t> ad,
                                                 std::span<const std::uint8_t> ciphertext,
                                                 std::span<std::uint8_t> out) {
  if (!cipher_) return copy_unkeyed(ciphertext, out);
  ZARVI_TRY(check_nonce());
  ZARVI_TRY(cipher_->decrypt(nonce_, ad, ciphertext, out));
  ++nonce_;
  // Cannot wrap below zero, because the cipher has already refused input shorter than the 16-byte
  // tag: 48 bytes in give 32 out.
  return ciphertext.size() - kTagLength;
}

}  // namespace zarvi::native_transport::noise
