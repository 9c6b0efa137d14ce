// ChaCha20-Poly1305 through OpenSSL's EVP AEAD interface.
#include "native_transport/noise/chacha_poly.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <algorithm>
#include <climits>
#include <memory>

namespace zarvi::native_transport::noise {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t n) {
  std::array<std::uint8_t, 12> out{};
  for (std::size_t i = 0; i < 8; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return out;
}

int as_int(std::size_t n) { return static_cast<int>(n); }

}  // namespace

Result<void> chacha_poly_encrypt(const SecretKey& key, std::uint64_t nonce,
                                 std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  if (out.size() < plaintext.size() + kTagLength || plaintext.size() > INT_MAX / 2 || ad.size() > INT_MAX / 2) {
    return fail("output buffer too small");
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  auto iv = nonce_bytes(nonce);
  int length = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(), iv.data()) != 1 ||
      (!ad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length, ad.data(), as_int(ad.size())) != 1) ||
      (!plaintext.empty() &&
       EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), as_int(plaintext.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagLength, out.data() + plaintext.size()) != 1) {
    return fail("encryption failed");
  }
  return {};
}

Result<void> chacha_poly_decrypt(const SecretKey& key, std::uint64_t nonce,
                                 std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out) {
  if (ciphertext.size() < kTagLength) return fail("message shorter than its tag");
  auto body = ciphertext.first(ciphertext.size() - kTagLength);
  auto tag = ciphertext.last(kTagLength);
  if (out.size() < body.size() || body.size() > INT_MAX / 2 || ad.size() > INT_MAX / 2) {
    return fail("output buffer too small");
  }
  std::array<std::uint8_t, kTagLength> tag_copy{};
  std::ranges::copy(tag, tag_copy.begin());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  auto iv = nonce_bytes(nonce);
  int length = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.bytes().data(), iv.data()) != 1 ||
      (!ad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length, ad.data(), as_int(ad.size())) != 1) ||
      (!body.empty() && EVP_DecryptUpdate(ctx.get(), out.data(), &length, body.data(), as_int(body.size())) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagLength, tag_copy.data()) != 1) {
    return fail("decryption failed");
  }
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + body.size(), &length) != 1) {
    // Nothing of a forged message may be left for the caller to use by mistake.
    OPENSSL_cleanse(out.data(), body.size());
    return fail("decryption failed: wrong tag");
  }
  return {};
}

}  // namespace zarvi::native_transport::noise
