// The two base64 conversions of native message data: the lenient decode that native_send applies to
// the page's text, and the standard encode of what native_recv answers.
#include "native_transport/native_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::native_transport {
namespace {

TEST(NativeBase64, DecodesLenientlyAndRefusesForeignCharacters) {
  struct Case {
    std::string text;
    Result<std::string> expected;
  };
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
    EXPECT_EQ(native_base64_decode(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(NativeBase64, EncodesStandardWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(native_base64_encode(bytes), text);
    EXPECT_EQ(native_base64_decode(text), bytes);
  }
}

}  // namespace
}  // namespace zarvi::native_transport
