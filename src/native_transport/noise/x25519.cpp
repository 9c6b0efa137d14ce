// X25519 through EVP_PKEY raw keys.
#include "native_transport/noise/x25519.h"

#include <openssl/evp.h>

#include <memory>

namespace zarvi::native_transport::noise {

namespace {

// Ties the OpenSSL handle to a unique_ptr, so the early error returns below release it too.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Null when OpenSSL refuses the key, which both callers test before use. OpenSSL keeps its own
// copy of the bytes.
Pkey private_pkey(const SecretKey& key) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, key.bytes().data(), kKeyLength));
}

}  // namespace

Result<PublicKey> x25519_public_key(const SecretKey& private_key) {
  auto pkey = private_pkey(private_key);
  if (!pkey) return fail("invalid private key");
  PublicKey out{};
  // Buffer size going in, bytes written coming out; checking it afterwards catches a short key as
  // well as a failed call.
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(pkey.get(), out.data(), &length) != 1 || length != out.size()) {
    return fail("public key derivation failed");
  }
  return out;
}

Result<SecretKey> x25519_shared_secret(const SecretKey& private_key,
                                       std::span<const std::uint8_t, kKeyLength> peer) {
  auto own = private_pkey(private_key);
  if (!own) return fail("invalid private key");
  Pkey remote(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (!remote) return fail("invalid public key");
  PkeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  // The order matters to OpenSSL: the context is made from our own key, then initialised for
  // derivation, and only then accepts a peer.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), remote.get()) != 1) {
    return fail("key agreement failed");
  }
  SecretKey shared;
  std::size_t length = kKeyLength;
  // Derives straight into the SecretKey's storage, so no extra copy of the secret is left in a
  // local buffer.
  if (EVP_PKEY_derive(ctx.get(), shared.mutable_bytes().data(), &length) != 1 || length != kKeyLength) {
    return fail("key agreement failed");
  }
  return shared;
}

}  // namespace zarvi::native_transport::noise
