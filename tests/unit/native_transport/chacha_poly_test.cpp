// The keyed cipher context is used for many messages: every message must come out as a context
// keyed for it alone would make it, in either direction and after a forged message.
#include "native_transport/noise/chacha_poly.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvi::native_transport::noise {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed pattern of 1, 8, 15 and so on. Each call gives the same key, so contexts made separately
// can open each other's messages.
SecretKey test_key() {
  std::array<std::uint8_t, kKeyLength> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return SecretKey(bytes);
}

// The values wrap after 255, so a long message repeats every 256 bytes.
Bytes message(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i);
  return out;
}

// The reference result: a one-shot call keyed for this message alone. The output must have room
// for the tag after the ciphertext.
Bytes seal_once(std::uint64_t nonce, const Bytes& ad, const Bytes& plaintext) {
  Bytes out(plaintext.size() + kTagLength);
  EXPECT_TRUE(chacha_poly_encrypt(test_key(), nonce, ad, plaintext, out).has_value());
  return out;
}

TEST(ChaChaPoly, AKeptContextSealsEveryMessageAsAFreshOneWould) {
  ChaChaPoly sealer(test_key());
  ChaChaPoly opener(test_key());
  const Bytes ad = message(32, 9);
  // 63 and 64 lie on either side of ChaCha20's block size, and 65,519 plus the 16-byte tag is
  // 65,535, the longest Noise message. The short one at the end would show anything left over from
  // the long one before it.
  const std::size_t sizes[] = {0, 1, 63, 64, 1'000, 65'519, 3};
  std::uint64_t nonce = 0;
  for (const std::size_t size : sizes) {
    const Bytes plaintext = message(size, static_cast<std::uint8_t>(size));
    Bytes sealed(size + kTagLength);
    ASSERT_TRUE(sealer.encrypt(nonce, ad, plaintext, sealed).has_value()) << size;
    EXPECT_EQ(sealed, seal_once(nonce, ad, plaintext)) << size;
    Bytes opened(size);
    ASSERT_TRUE(opener.decrypt(nonce, ad, sealed, opened).has_value()) << size;
    EXPECT_EQ(opened, plaintext) << size;
    ++nonce;
  }
}

TEST(ChaChaPoly, AForgedMessageFailsAndTheGenuineOneStillOpens) {
  ChaChaPoly opener(test_key());
  const Bytes plaintext = message(100, 1);
  const Bytes sealed = seal_once(5, {}, plaintext);
  Bytes forged = sealed;
  // Flips one bit of the ciphertext and leaves the tag as it was.
  forged[10] ^= 0x01;
  // Filled with 0xAA so that the zeros expected after the refusal can only have been written by
  // decrypt.
  Bytes out(plaintext.size(), 0xAA);
  auto refused = opener.decrypt(5, {}, forged, out);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "decryption failed: wrong tag");
  EXPECT_EQ(out, Bytes(plaintext.size(), 0));

  ASSERT_TRUE(opener.decrypt(5, {}, sealed, out).has_value());
  EXPECT_EQ(out, plaintext);
}

TEST(ChaChaPoly, OneContextTurnsBetweenSealingAndOpeningAndCopiesKeepTheKey) {
  // The handshake's cipher state seals and opens in turn with the same key.
  ChaChaPoly both(test_key());
  const Bytes first = message(40, 3);
  Bytes sealed(first.size() + kTagLength);
  ASSERT_TRUE(both.encrypt(0, {}, first, sealed).has_value());
  const Bytes second = message(70, 4);
  Bytes opened(second.size());
  // The message comes from a separate context, so this can't pass merely because both directions
  // share the same leftover state.
  ASSERT_TRUE(both.decrypt(1, {}, seal_once(1, {}, second), opened).has_value());
  EXPECT_EQ(opened, second);

  // The copy is taken after the original has been used both ways. Sealing the same plaintext under
  // the same nonce is deterministic, so equal bytes prove that the key came along.
  ChaChaPoly copy = both;
  Bytes again(first.size() + kTagLength);
  ASSERT_TRUE(copy.encrypt(0, {}, first, again).has_value());
  EXPECT_EQ(again, sealed);
}

}  // namespace
}  // namespace zarvi::native_transport::noise
