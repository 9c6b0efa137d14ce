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

TEST(Utf8, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u3000\u00a0a b\u2028\u0085", "a b"},
      {"a\u3000b", "a\u3000b"},
      // Not White_Space: zero-width space and the byte-order mark stay.
      {"\u200b a \ufeff", "\u200b a \ufeff"},
      {"\xC3\xA9 ", "\xC3\xA9"},
      // Broken sequences are never taken for white space, nor cut into.
      {"\xE3\x80 x \x80", "\xE3\x80 x \x80"},
      {" \xE3\x80", "\xE3\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
  }
}

TEST(Utf8, DecodesOneCodePointAndMovesOnOverBrokenBytes) {
  EXPECT_EQ(decode_code_point("a", 0).value, U'a');
  const CodePoint euro = decode_code_point("x\xE2\x82\xAC", 1);
  EXPECT_EQ(euro.value, U'\u20AC');
  EXPECT_EQ(euro.length, 3u);
  const CodePoint emoji = decode_code_point("\xF0\x9F\x98\x80", 0);
  EXPECT_EQ(emoji.value, U'\U0001F600');
  EXPECT_EQ(emoji.length, 4u);
  for (const std::string broken : {"\xE2\x82", "\xE2x\xAC", "\x80", "\xFF"}) {
    const CodePoint read = decode_code_point(broken, 0);
    EXPECT_EQ(read.length, 1u) << testing::PrintToString(broken);
    EXPECT_EQ(read.value, static_cast<unsigned char>(broken[0]));
  }
}

}  // namespace
}  // namespace zarvi::base
