#include "base/random_token.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zarvi::base {
namespace {

TEST(RandomToken, HexEncodesEveryByteWithTwoLowerCaseDigits) {
  const std::array<unsigned char, 5> bytes = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  std::string out = "prefix:";
  hex_encode_lower(bytes, out);
  EXPECT_EQ(out, "prefix:000fa0ff5c");
}

TEST(RandomToken, TokensHaveTwoHexDigitsPerByteAndDiffer) {
  const Result<std::string> first = random_hex_token(16);
  const Result<std::string> second = random_hex_token(16);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  EXPECT_NE(*first, *second);
}

TEST(RandomToken, EqualsOnlyTheWholeNonEmptyToken) {
  const std::string expected = "0123456789abcdef";
  struct Case {
    std::string expected;
    std::string candidate;
    bool equal;
  };
  const Case cases[] = {
      {expected, expected, true},
      {expected, expected + "0", false},
      {expected, expected.substr(0, 15), false},
      {expected, "0123456789abcdeF", false},
      {expected, "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token_equals(c.expected, c.candidate), c.equal) << "[" << c.candidate << "]";
  }
}

}  // namespace
}  // namespace zarvi::base
