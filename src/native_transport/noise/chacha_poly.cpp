// ChaCha20-Poly1305 through OpenSSL's EVP AEAD interface.
#include "native_transport/noise/chacha_poly.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

namespace zarvi::native_transport::noise {

namespace {

// Handshake and pump threads are detached and may still be inside libcrypto while the process
// exits; OpenSSL's own atexit cleanup would free the locks under them. Asked for at load time, so
// that it comes before any other use of OpenSSL in the process (the first init decides).
bool init_crypto_without_atexit() { return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1; }
[[maybe_unused]] const bool kCryptoInitialised = init_crypto_without_atexit();

std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t n) {
  std::array<std::uint8_t, 12> out{};
  for (std::size_t i = 0; i < 8; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return out;
}

int as_int(std::size_t n) { return static_cast<int>(n); }

enum class Direction { Decrypt = 0, Encrypt = 1 };

// One message through a keyed context up to its tag: the nonce and direction, the associated data,
// then `in` into `out`. The tag is the caller's: taken after encrypting, set before the final step
// of decrypting.
bool run_message(EVP_CIPHER_CTX* ctx, std::uint64_t nonce, Direction direction, std::span<const std::uint8_t> ad,
                 std::span<const std::uint8_t> in, std::uint8_t* out) {
  const auto iv = nonce_bytes(nonce);
  int length = 0;
  return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv.data(), static_cast<int>(direction)) == 1 &&
         (ad.empty() || EVP_CipherUpdate(ctx, nullptr, &length, ad.data(), as_int(ad.size())) == 1) &&
         (in.empty() || EVP_CipherUpdate(ctx, out, &length, in.data(), as_int(in.size())) == 1);
}

}  // namespace

void ChaChaPoly::ContextFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

ChaChaPoly::ChaChaPoly(SecretKey key) : key_(std::move(key)) {}

ChaChaPoly::ChaChaPoly(const ChaChaPoly& other) : key_(other.key_) {}

ChaChaPoly& ChaChaPoly::operator=(const ChaChaPoly& other) {
  if (this != &other) {
    key_ = other.key_;
    ctx_.reset();
  }
  return *this;
}

ChaChaPoly::~ChaChaPoly() = default;

Result<evp_cipher_ctx_st*> ChaChaPoly::context() {
  if (ctx_) return ctx_.get();
  if (!init_crypto_without_atexit()) return fail("cipher context failed");
  std::unique_ptr<evp_cipher_ctx_st, ContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key_.bytes().data(), nullptr, 1) != 1) {
    return fail("cipher context failed");
  }
  ctx_ = std::move(ctx);
  return ctx_.get();
}

Result<void> ChaChaPoly::encrypt(std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  if (out.size() < plaintext.size() + kTagLength || plaintext.size() > INT_MAX / 2 || ad.size() > INT_MAX / 2) {
    return fail("output buffer too small");
  }
  auto ctx = context();
  if (!ctx) return fail("encryption failed");
  int length = 0;
  if (!run_message(*ctx, nonce, Direction::Encrypt, ad, plaintext, out.data()) ||
      EVP_CipherFinal_ex(*ctx, out.data() + plaintext.size(), &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(*ctx, EVP_CTRL_AEAD_GET_TAG, kTagLength, out.data() + plaintext.size()) != 1) {
    // A context left half way through a message is not used again.
    ctx_.reset();
    return fail("encryption failed");
  }
  return {};
}

Result<void> ChaChaPoly::decrypt(std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out) {
  if (ciphertext.size() < kTagLength) return fail("message shorter than its tag");
  auto body = ciphertext.first(ciphertext.size() - kTagLength);
  auto tag = ciphertext.last(kTagLength);
  if (out.size() < body.size() || body.size() > INT_MAX / 2 || ad.size() > INT_MAX / 2) {
    return fail("output buffer too small");
  }
  std::array<std::uint8_t, kTagLength> tag_copy{};
  std::ranges::copy(tag, tag_copy.begin());
  auto ctx = context();
  if (!ctx) return fail("decryption failed");
  if (!run_message(*ctx, nonce, Direction::Decrypt, ad, body, out.data()) ||
      EVP_CIPHER_CTX_ctrl(*ctx, EVP_CTRL_AEAD_SET_TAG, kTagLength, tag_copy.data()) != 1) {
    ctx_.reset();
    OPENSSL_cleanse(out.data(), body.size());
    return fail("decryption failed");
  }
  int length = 0;
  if (EVP_CipherFinal_ex(*ctx, out.data() + body.size(), &length) != 1) {
    // Nothing of a forged message may be left for the caller to use by mistake; the context is
    // keyed afresh rather than trusted after a failed message.
    ctx_.reset();
    OPENSSL_cleanse(out.data(), body.size());
    return fail("decryption failed: wrong tag");
  }
  return {};
}

Result<void> chacha_poly_encrypt(const SecretKey& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) {
  return ChaChaPoly(key).encrypt(nonce, ad, plaintext, out);
}

Result<void> chacha_poly_decrypt(const SecretKey& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                 std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out) {
  return ChaChaPoly(key).decrypt(nonce, ad, ciphertext, out);
}

}  // namespace zarvi::native_transport::noise
