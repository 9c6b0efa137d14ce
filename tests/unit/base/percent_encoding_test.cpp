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

TEST(PercentDecoding, UndoesEncodingAndRefusesBrokenEscapes) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", ""},
      {"a%20b%2Fc", "a b/c"},
      {"%c3%A9", "\xC3\xA9"},
      {"100%25", "100%"},
      {"plain+text", "plain+text"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"ab%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%%41", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.input), c.expected) << "input: " << c.input;
  }
  const std::string every_byte = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
  }();
  EXPECT_EQ(percent_decode(percent_encode(every_byte)), every_byte);
}

TEST(PercentDecodingLenient, DecodesEscapesAndKeepsEveryOtherPercent) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"a%20b%2Fc", "a b/c"},
      {"%c3%A9", "\xC3\xA9"},
      {"%", "%"},
      {"%4", "%4"},
      {"ab%4", "ab%4"},
      {"%zz", "%zz"},
      {"%%41", "%A"},
      {"100%", "100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode_lenient(c.input), c.expected) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace zarvi::base
