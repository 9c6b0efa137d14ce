/*
 * Pins the exact JSON text of the replies, and the base64 encoding that carries file bytes inside
 * it. Replies are built through the RenderReply factories and compared whole, so key order,
 * escaping and null are all fixed.
 */
#include "automation/render/reply.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

namespace zarvi::automation::render {
namespace {

TEST(RenderReply, EveryFormIsWrittenWithItsKeysInByteOrder) {
  struct Case {
    RenderReply reply;
    std::string golden;
  };
  // The size counts raw bytes, not base64 characters: foobar has 6, though its text has 8. The
  // largest 64-bit size keeps all its digits, and a missing filename is written as null.
  const Case cases[] = {
      {RenderReply::error("wrong or missing token"), R"({"error":"wrong or missing token","ok":false})"},
      {RenderReply::error("quote \" and é\n"), "{\"error\":\"quote \\\" and \xC3\xA9\\n\",\"ok\":false}"},
      {RenderReply::ping(4242, "1.1.0"), R"({"ok":true,"pid":4242,"pong":true,"version":"1.1.0"})"},
      {RenderReply::written("/tmp/out.png", 18446744073709551615ULL),
       R"({"ok":true,"path":"/tmp/out.png","size":18446744073709551615})"},
      {RenderReply::bytes("foobar", "qr.png"), R"({"bytes":"Zm9vYmFy","filename":"qr.png","ok":true,"size":6})"},
      {RenderReply::bytes("", std::nullopt), R"({"bytes":"","filename":null,"ok":true,"size":0})"},
      {RenderReply::bytes(std::string("\0\xFF\xFE", 3), std::nullopt),
       R"({"bytes":"AP/+","filename":null,"ok":true,"size":3})"},
  };
  for (const Case& c : cases) EXPECT_EQ(reply_json(c.reply), c.golden);
  EXPECT_EQ(error_reply("an empty frame is not a request"),
            R"({"error":"an empty frame is not a request","ok":false})");
}

TEST(RenderReply, ATextThatCannotBeEncodedGivesTheFixedFallback) {
  // 0xC3 opens a two-byte sequence that "(" cannot complete. The fallback puts ok before error,
  // unlike an encoded reply.
  const std::string fallback = reply_json(RenderReply::error("not UTF-8: \xC3("));
  EXPECT_EQ(fallback, R"({"ok":false,"error":"could not encode the reply"})");
  EXPECT_EQ(fallback.size(), 49u);
}

TEST(RenderReply, Base64IsPaddedStandardBase64OnOneLine) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The last row reaches both symbols outside letters and digits: FB FF BF splits into 62, 63, 62,
  // 63.
  const Case cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::base64_encode(c.bytes), c.text) << c.bytes;

  const std::string long_input(100, 'a');
  const std::string encoded = base::base64_encode(long_input);
  // For 100 bytes this is 4 * 34 = 136 characters, long enough to reveal an encoder that wraps at
  // 76.
  EXPECT_EQ(encoded.size(), 4 * ((long_input.size() + 2) / 3));
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace zarvi::automation::render
