#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::base {
namespace {

#define FFFD "\xEF\xBF\xBD"

TEST(Utf8, ReplacesEachMaximalSubpartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      // Valid text comes back unchanged.
      {"", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xEF\xBB\xBFpage", "\xEF\xBB\xBFpage"},                        // byte-order mark stays
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {FFFD, FFFD},
      // The Unicode Standard's own example (Table 3-8).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
      // Bytes that never start a sequence: one replacement each.
      {"\x80", FFFD},
      {"\xC0\xAF", FFFD FFFD},              // overlong "/"
      {"\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD},
      {"\xFF\xFE", FFFD FFFD},
      // A valid beginning cut short is one subpart.
      {"\xE2\x82", FFFD},
      {"\xE2\x82x", FFFD "x"},
      {"\xF0\x9F\x98", FFFD},
      {"\xF0\x9F\x98\xC3\xA9", FFFD "\xC3\xA9"},
      // Second bytes outside the narrowed ranges end the subpart at the lead byte.
      {"\xE0\x80\xAF", FFFD FFFD FFFD},     // overlong
      {"\xED\xA0\x80", FFFD FFFD FFFD},     // surrogate U+D800
      {"\xF0\x80\x80\x80", FFFD FFFD FFFD FFFD},
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace zarvi::base
