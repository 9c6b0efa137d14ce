#include "base/percent_encoding.h"

#include <gtest/gtest.h>

namespace zarvi::base {
namespace {

TEST(PercentEncoding, KeepsUnreservedAndEncodesEveryOtherByteUpperCase) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c", "a%20b%2Fc"},
      {"\xC3\xA9", "%C3%A9"},  // é as two UTF-8 bytes
      {std::string("\0\xff", 2), "%00%FF"},
      {"?&=%+", "%3F%26%3D%25%2B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.input), c.expected) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace zarvi::base
