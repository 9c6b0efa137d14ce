// CipherState of "The Noise Protocol Framework": an optional key and a counter nonce that advances on
// every successful encryption or decryption.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "native_transport/noise/chacha_poly.h"
#include "native_transport/noise/secret_key.h"

namespace zarvi::native_transport::noise {

class CipherState {
 public:
  CipherState() = default;
  explicit CipherState(SecretKey key) : cipher_(std::in_place, std::move(key)) {}

  [[nodiscard]] bool has_key() const { return cipher_.has_value(); }

  // Without a key the plaintext is copied as it is. Gives the number of bytes written to `out`.
  [[nodiscard]] Result<std::size_t> encrypt_with_ad(std::span<const std::uint8_t> ad,
                                                    std::span<const std::uint8_t> plaintext,
                                                    std::span<std::uint8_t> out);
  // A failed decryption leaves the nonce where it was.
  [[nodiscard]] Result<std::size_t> decrypt_with_ad(std::span<const std::uint8_t> ad,
                                                    std::span<const std::uint8_t> ciphertext,
                                                    std::span<std::uint8_t> out);

 private:
  [[nodiscard]] Result<void> check_nonce() const;

  // The key with its context, keyed once for all the messages of this state.
  std::optional<ChaChaPoly> cipher_;
  std::uint64_t nonce_ = 0;
};

}  // namespace zarvi::native_transport::noise
