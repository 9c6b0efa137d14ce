// BLAKE2s-256 through EVP_MD, HMAC and HKDF written from their Noise definitions.
#include "native_transport/noise/blake2s.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace zarvi::native_transport::noise {

namespace {

// These deleters let each early return below release the OpenSSL objects.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// Wipes a stack buffer that held key material when it goes out of scope.
template <std::size_t N>
struct WipedBlock {
  std::array<std::uint8_t, N> bytes{};
  // A plain memset just before the buffer dies could be optimised away; OPENSSL_cleanse is not.
  ~WipedBlock() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

// The parts are hashed as one continuous input without separators: "ab" and "c" give the same
// digest as "abc". Callers that need the boundaries must encode them.
Result<Digest> blake2s(std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1) return fail("BLAKE2s unavailable");
  for (auto part : parts) {
    // An empty span may have a null data pointer, so it is skipped; it would not change the hash.
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) return fail("hash failed");
  }
  Digest out{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != out.size()) return fail("hash failed");
  return out;
}

// Computes H((K ^ opad) || H((K ^ ipad) || data)). The fixed-size key is shorter than a block, so
// it is padded with zeros and never hashed first. A key byte 0x01 gives 0x37 in the inner pad and
// 0x5d in the outer; past the key the pads are plain 0x36 and 0x5c.
Result<SecretKey> hmac_blake2s(const SecretKey& key, std::initializer_list<std::span<const std::uint8_t>> data) {
  WipedBlock<kBlockLength> inner_pad;
  WipedBlock<kBlockLength> outer_pad;
  for (std::size_t i = 0; i < kBlockLength; ++i) {
    std::uint8_t k = i < kKeyLength ? key.bytes()[i] : 0;
    inner_pad.bytes[i] = k ^ 0x36;
    outer_pad.bytes[i] = k ^ 0x5c;
  }
  std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), inner_pad.bytes.data(), kBlockLength) != 1) {
    return fail("hash failed");
  }
  for (auto part : data) {
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) return fail("hash failed");
  }
  WipedBlock<kHashLength> inner;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), inner.bytes.data(), &length) != 1) return fail("hash failed");
  SecretKey out;
  // Initialising again discards the finished inner state, so one context serves both passes.
  if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), outer_pad.bytes.data(), kBlockLength) != 1 ||
      EVP_DigestUpdate(ctx.get(), inner.bytes.data(), kHashLength) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.mutable_bytes().data(), &length) != 1) {
    return fail("hash failed");
  }
  return out;
}

// The chaining key is the HMAC key and the input material the message, which gives a temporary
// key. The first output is its HMAC over 0x01, the second over the first output followed by 0x02.
// Empty input material is valid and still yields keys that depend on the chaining key.
Result<HkdfOutput> hkdf2(const SecretKey& chaining_key, std::span<const std::uint8_t> input_key_material) {
  auto temp_key = ZARVI_TRY(hmac_blake2s(chaining_key, {input_key_material}));
  static constexpr std::uint8_t kOne[] = {0x01};
  static constexpr std::uint8_t kTwo[] = {0x02};
  auto first = ZARVI_TRY(hmac_blake2s(temp_key, {kOne}));
  // Reads the first output, so it has to run before that is moved into the result.
  auto second = ZARVI_TRY(hmac_blake2s(temp_key, {first.bytes(), kTwo}));
  return HkdfOutput{.first = std::move(first), .second = std::move(second)};
}

}  // namespace zarvi::native_transport::noise
