/*
 * Checks the encoder against known text and two decoders with different rules. base64_decode
 * accepts only what the encoder would write, with exact padding and zero spare bits.
 * base64_decode_lenient skips white space and "=", does without padding and ignores leftover bits,
 * but still refuses foreign characters.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarvi::base {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The bytes 00 ff fe split into the six-bit values 0, 15, 63 and 62, which are A, P, / and +.
  const Case cases[] = {
      // RFC 4648 section 10.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Both characters past the letters and digits, and every bit set.
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    // The span overload must agree with the text one. The temporary vector lives until the end of
    // the statement, long enough for the span.
    EXPECT_EQ(base64_encode(std::span<const std::uint8_t>(bytes_of(c.bytes))), c.text);
    const auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, bytes_of(c.bytes)) << c.text;
  }
}

TEST(Base64, DecodeRejectsAnythingButCanonicalText) {
  // Spare bits must be zero: in "Zh==" the h is 33, binary 100001, and its last four bits belong
  // to no byte, while "Zg==" ends in 100000.
  const std::string rejected[] = {
      "Zg",        // unpadded
      "Zg=",       // short padding
      "Zh==",      // stray bits before "=="
      "Zm9=",      // stray bits before "="
      "Zg==Zg==",  // padding before the end
      "Zm=v",      // "=" inside a group
      "====",
      "Z===",
      "Zm9v\n",
      " Zm9v",
      "Zm-_",      // the URL-safe alphabet
      "Zm\x80v",
  };
  for (const auto& text : rejected) {
    const auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), "invalid base64") << text;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    // 7 shares no factor with 256, so the first 256 steps produce every byte value once.
    bytes.push_back(static_cast<char>(i * 7));
    const std::string text = base64_encode(bytes);
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    ASSERT_EQ(*decoded, bytes_of(bytes));
  }
}

TEST(Base64, DecodesLenientlyAndRefusesForeignCharacters) {
  struct Case {
    std::string text;
    Result<std::string> expected;
  };
  // Only whole bytes come out: "Q" has six bits and gives none, "QUJDRA" has 36 and gives four. A
  // form feed is skipped, but a vertical tab is refused.
  const Case cases[] = {
      {"QUJD", "ABC"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {" \tQ\nQ\r\n\f ", "A"},
      {"Q Q", "A"},
      {"Q=Q", "A"},
      {"Q", ""},
      {"", ""},
      {"====  \n", ""},
      {"QUJDRA", "ABCD"},
      {"QUJDREU", "ABCDE"},
      {"QR==", "A"},  // the unused low bits of the last character are ignored
      {"+/+/", "\xfb\xff\xbf"},
      {"QQ-_", fail("invalid base64")},
      {"QQ\v", fail("invalid base64")},
      {"QQ\xc3\xa9", fail("invalid base64")},
      {"Q.", fail("invalid base64")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_decode_lenient(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(Base64, LenientDecodeReadsWhatEncodeWrites) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode_lenient(text), bytes);
  }
}

}  // namespace
}  // namespace zarvi::base
