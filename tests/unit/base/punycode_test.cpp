#include "base/punycode.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::base {
namespace {

TEST(Punycode, EncodesAndDecodesLabels) {
  struct Case {
    std::string label;
    std::string encoded;
  };
  const Case cases[] = {
      {"b\xC3\xBC" "cher", "bcher-kva"},
      {"\xE2\x98\x83", "n3h"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "wgv71a"},
      {"\xC3\xBC_x", "_x-wka"},
      {"abc", "abc-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(punycode_encode(c.label), c.encoded) << c.label;
    EXPECT_EQ(punycode_decode(c.encoded), c.label) << c.encoded;
  }
}

TEST(Punycode, RefusesBadDigitsAndTruncatedInput) {
  for (const std::string encoded : {"b\xC3\xBC-kva", "kva!", "99999999999", "a-z"}) {
    EXPECT_FALSE(punycode_decode(encoded).has_value()) << encoded;
  }
}

}  // namespace
}  // namespace zarvi::base
