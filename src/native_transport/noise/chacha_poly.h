// ChaCha20-Poly1305 as Noise uses it: 96-bit nonce of 32 zero bits and the 64-bit counter in
// little-endian order, a 16-byte tag after the ciphertext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "native_transport/noise/secret_key.h"

struct evp_cipher_ctx_st;

namespace zarvi::native_transport::noise {

inline constexpr std::size_t kTagLength = 16;

// One key with its cipher context, keyed once: each message sets only the nonce, which keeps
// a context allocation and key schedule out of every message. Dropping it wipes the key and the
// context. A copy holds the same key and keys a context of its own on first use.
class ChaChaPoly {
 public:
  explicit ChaChaPoly(SecretKey key);
  ChaChaPoly(const ChaChaPoly& other);
  ChaChaPoly& operator=(const ChaChaPoly& other);
  ChaChaPoly(ChaChaPoly&&) noexcept = default;
  ChaChaPoly& operator=(ChaChaPoly&&) noexcept = default;
  ~ChaChaPoly();

  // Writes plaintext.size() + 16 bytes to `out` (which must hold them).
  [[nodiscard]] Result<void> encrypt(std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out);

  // Writes ciphertext.size() - 16 bytes to `out`; fails on a wrong tag or a message shorter than a
  // tag, and then leaves nothing of the forged plaintext in `out`.
  [[nodiscard]] Result<void> decrypt(std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                     std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out);

 private:
  struct ContextFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };

  [[nodiscard]] Result<evp_cipher_ctx_st*> context();

  SecretKey key_;
  std::unique_ptr<evp_cipher_ctx_st, ContextFree> ctx_;
};

// One-off forms of the above for a single message.
[[nodiscard]] Result<void> chacha_poly_encrypt(const SecretKey& key, std::uint64_t nonce,
                                               std::span<const std::uint8_t> ad,
                                               std::span<const std::uint8_t> plaintext,
                                               std::span<std::uint8_t> out);
[[nodiscard]] Result<void> chacha_poly_decrypt(const SecretKey& key, std::uint64_t nonce,
                                               std::span<const std::uint8_t> ad,
                                               std::span<const std::uint8_t> ciphertext,
                                               std::span<std::uint8_t> out);

}  // namespace zarvi::native_transport::noise
