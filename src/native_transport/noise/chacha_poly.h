// ChaCha20-Poly1305 as Noise uses it: 96-bit nonce of 32 zero bits and the 64-bit counter in
// little-endian order, a 16-byte tag after the ciphertext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "native_transport/noise/secret_key.h"

namespace zarvi::native_transport::noise {

inline constexpr std::size_t kTagLength = 16;

// Writes plaintext.size() + 16 bytes to `out` (which must hold them).
[[nodiscard]] Result<void> chacha_poly_encrypt(const SecretKey& key, std::uint64_t nonce,
                                               std::span<const std::uint8_t> ad,
                                               std::span<const std::uint8_t> plaintext,
                                               std::span<std::uint8_t> out);

// Writes ciphertext.size() - 16 bytes to `out`; fails on a wrong tag or a message shorter than a tag.
[[nodiscard]] Result<void> chacha_poly_decrypt(const SecretKey& key, std::uint64_t nonce,
                                               std::span<const std::uint8_t> ad,
                                               std::span<const std::uint8_t> ciphertext,
                                               std::span<std::uint8_t> out);

}  // namespace zarvi::native_transport::noise
