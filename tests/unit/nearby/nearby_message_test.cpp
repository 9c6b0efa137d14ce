// The exchange messages: the checks of a received body as one table, the texts as they are
// written, and the way back from written text to message.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "nearby/nearby_message.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_wire.h"

namespace zarvi::nearby {
namespace {

// Feeds message bodies to the nearby parser and compares the whole result, message or error text,
// with what is expected. A body goes first to the wire reader, whose refusals come out as the one
// text "unparseable message"; the fields it finds are then checked for version, kind and range and
// become one of three messages. Other tests enter at a single point: the token check, the JSON
// writers or the wire reader. The round trip joins both halves, so a change to what is written has
// to be matched by what is read.
struct Case {
  std::string body;
  Result<NearbyMessage> expected;
};

// Takes the nonce before the expiry, while nearby_invite_json takes the expiry first, so a test
// that uses both has to swap the last two arguments. Returning Result lets a table row hold a
// success or a failure in the same field.
Result<NearbyMessage> invite(std::string token, std::string nonce, std::uint64_t exp) {
  return NearbyInvite{.token = std::move(token), .nonce = std::move(nonce), .exp = exp};
}
Result<NearbyMessage> reply(std::string token) { return NearbyReply{.token = std::move(token)}; }
Result<NearbyMessage> decline() { return NearbyDecline{}; }


// An invite with no token, expiry or nonce reports "missing nonce", so the nonce is looked at
// before the other two. A null nonce or expiry counts as absent and gives the "missing" text,
// while an empty nonce or token is present and gives "out of range". Changing the order of the
// checks changes which text a body with several faults gets.
TEST(NearbyMessage, ChecksEveryBodyAsTheTableSays) {
  // The longest nonce that is accepted; a later row adds one more n, making 129 bytes, and expects
  // a range error.
  const std::string nonce128(128, 'n');
  const std::string two_byte = "\xC3\xA9";  // é
  // Shows that the nonce limit counts bytes and not characters: 64 two-byte characters are 128
  // bytes and pass, while a 65th makes 130 bytes and is refused.
  std::string nonce_64_two_byte;
  for (int i = 0; i < 64; ++i) nonce_64_two_byte += two_byte;
  // The reply's JSON around the token takes 33 bytes, so this body ends 7 bytes below the frame
  // limit and gets past the size check.
  const std::string token_max(kNearbyFrameLimit - 40, 't');

  // The rows come in pairs around each edge. An expiry of 18446744073709551615 fills 64 bits and
  // is read; one more is refused. A repeated unknown key is accepted, but a repeated known key is
  // refused even when its first value was null. A skipped value may hold an escaped lone
  // surrogate, yet a raw control character in it still fails, as does a key that is not UTF-8. The
  // array form needs exactly five elements: four or six are refused.
  const Case cases[] = {
      // Well-formed messages.
      {R"({"v":1,"kind":"invite","token":"tk","exp":1700000000000,"nonce":"abc"})", invite("tk", "abc", 1700000000000)},
      {R"({"v":1,"kind":"reply","token":"tk"})", reply("tk")},
      {R"({"v":1,"kind":"decline"})", decline()},
      {" \t\r\n{ \"kind\" : \"decline\" , \"v\" : 1 }\n ", decline()},
      {R"({"v":1,"kind":"reply","token":"tk","exp":5,"nonce":"x"})", reply("tk")},
      {R"({"v":1,"kind":"decline","token":"tk","exp":null,"extra":[1,{"a":[]}]})", decline()},
      {R"({"v":1,"kind":"decline","x":1,"x":2})", decline()},
      {R"({"v":1,"kind":"invite","token":"t","exp":18446744073709551615,"nonce":"n"})",
       invite("t", "n", 18446744073709551615ULL)},
      {R"({"v":1,"kind":"reply","token":"a\"b\\c\td\u0001\u00e9\/"})", reply("a\"b\\c\td\x01\xC3\xA9/")},
      {R"({"v":1,"kind":"reply","token":"\ud83d\ude00"})", reply("\xF0\x9F\x98\x80")},
      {R"({"v":1,"kind":"decline","skipped":"\ud800 lone surrogate in a skipped value"})", decline()},
      {R"([1,"decline",null,null,null])", decline()},
      {R"([1,"invite","tk",7,"n"])", invite("tk", "n", 7)},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":")" + nonce128 + "\"}", invite("t", nonce128, 1)},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":")" + nonce_64_two_byte + "\"}",
       invite("t", nonce_64_two_byte, 1)},
      {R"({"v":1,"kind":"reply","token":")" + token_max + "\"}", reply(token_max)},
      // The reader refuses.
      {"not json", fail("unparseable message")},
      {"", fail("unparseable message")},
      {"{}", fail("unparseable message")},
      {R"({"kind":"decline"})", fail("unparseable message")},
      {R"({"v":1})", fail("unparseable message")},
      {R"({"v":"1","kind":"decline"})", fail("unparseable message")},
      {R"({"v":1.0,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":1e0,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":-1,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":01,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":4294967296,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":null,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":1,"kind":null})", fail("unparseable message")},
      {R"({"v":1,"kind":"invite","token":"t","exp":18446744073709551616,"nonce":"n"})", fail("unparseable message")},
      {R"({"v":1,"kind":"invite","token":"t","exp":"5","nonce":"n"})", fail("unparseable message")},
      {R"({"v":1,"kind":"reply","token":7})", fail("unparseable message")},
      {R"({"v":1,"kind":"reply","token":"a","token":"b"})", fail("unparseable message")},
      {R"({"v":1,"kind":"reply","token":null,"token":"b"})", fail("unparseable message")},
      {R"({"v":1,"v":1,"kind":"decline"})", fail("unparseable message")},
      {R"({"v":1,"kind":"decline"} x)", fail("unparseable message")},
      {R"({"v":1,"kind":"decline"}{})", fail("unparseable message")},
      {"\xEF\xBB\xBF{\"v\":1,\"kind\":\"decline\"}", fail("unparseable message")},
      {"{\"v\":1,\"kind\":\"decline\"}\f", fail("unparseable message")},
      {R"({"v":1,"kind":"decline",})", fail("unparseable message")},
      {"{\"v\":1,\"kind\":\"reply\",\"token\":\"a\x01\"}", fail("unparseable message")},
      {"{\"v\":1,\"kind\":\"decline\",\"x\":\"a\nb\"}", fail("unparseable message")},
      {"{\"v\":1,\"kind\":\"reply\",\"token\":\"\xC3\"}", fail("unparseable message")},
      {"{\"v\":1,\"kind\":\"decline\",\"\xFF\":1}", fail("unparseable message")},
      {R"({"v":1,"kind":"reply","token":"\x"})", fail("unparseable message")},
      {R"({"v":1,"kind":"reply","token":"\ud800"})", fail("unparseable message")},
      {R"({"v":1,"kind":"decline","x":[1,2)", fail("unparseable message")},
      {R"({"v":1,"kind":"decline","x":tru})", fail("unparseable message")},
      {R"([1,"decline",null,null])", fail("unparseable message")},
      {R"([1,"decline",null,null,null,null])", fail("unparseable message")},
      {R"("decline")", fail("unparseable message")},
      // The checks after reading, in their order.
      {R"({"v":2,"kind":"decline"})", fail("unsupported message version")},
      {R"({"v":0,"kind":"invite","token":"t","exp":1,"nonce":"n"})", fail("unsupported message version")},
      {R"({"v":1,"kind":"Invite","token":"t","exp":1,"nonce":"n"})", fail("unknown message kind")},
      {R"({"v":1,"kind":" invite","token":"t","exp":1,"nonce":"n"})", fail("unknown message kind")},
      {R"({"v":1,"kind":"invite"})", fail("missing nonce")},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":null})", fail("missing nonce")},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":""})", fail("nonce out of range")},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":")" + nonce128 + "n\"}", fail("nonce out of range")},
      {R"({"v":1,"kind":"invite","token":"t","exp":1,"nonce":")" + nonce_64_two_byte + two_byte + "\"}",
       fail("nonce out of range")},
      {R"({"v":1,"kind":"invite","exp":1,"nonce":"n"})", fail("missing token")},
      {R"({"v":1,"kind":"invite","token":"","exp":1,"nonce":"n"})", fail("token out of range")},
      {R"({"v":1,"kind":"invite","token":"t","nonce":"n"})", fail("missing exp")},
      {R"({"v":1,"kind":"invite","token":"t","exp":null,"nonce":"n"})", fail("missing exp")},
      {R"({"v":1,"kind":"reply"})", fail("missing token")},
      {R"({"v":1,"kind":"reply","token":""})", fail("token out of range")},
      {std::string(kNearbyFrameLimit + 1, ' '), fail("message too large")},
  };
  // The last row is blanks only, one byte over the frame limit, and expects "message too large"
  // where the reader would have said "unparseable message": the size is checked before anything is
  // read.
  for (const Case& c : cases) {
    // The printed body is cut to 200 bytes because some rows are about as long as a whole frame.
    EXPECT_EQ(nearby_parse_message(c.body), c.expected) << c.body.substr(0, 200);
  }
}

// Calls the token check directly, because a body holding a token this long would itself be over
// the frame limit and be refused for its size first. The limit itself is still allowed, and an
// absent token gets a different text from an overlong one.
TEST(NearbyMessage, TokenOverTheFrameLimitIsOutOfRange) {
  EXPECT_EQ(nearby_check_token(std::string(kNearbyFrameLimit, 'x')), std::string(kNearbyFrameLimit, 'x'));
  EXPECT_EQ(nearby_check_token(std::string(kNearbyFrameLimit + 1, 'x')), fail("token out of range"));
  EXPECT_EQ(nearby_check_token(std::nullopt), fail("missing token"));
}

// The comparison is on bytes, so key order and the lack of spaces are part of what is fixed here,
// and a zero expiry is written rather than left out. The 81 bytes below are 52 of fixed text, 13
// digits and 16 of nonce.
TEST(NearbyMessageText, WritesTheThreeTextsByteForByte) {
  EXPECT_EQ(nearby_invite_json("tk", 1700000000000, "abcdefghijklmnop"),
            R"({"v":1,"kind":"invite","token":"tk","exp":1700000000000,"nonce":"abcdefghijklmnop"})");
  EXPECT_EQ(nearby_invite_json("t", 0, "n"), R"({"v":1,"kind":"invite","token":"t","exp":0,"nonce":"n"})");
  EXPECT_EQ(nearby_reply_json("tk"), R"({"v":1,"kind":"reply","token":"tk"})");
  EXPECT_EQ(nearby_decline_json(), R"({"v":1,"kind":"decline"})");
  // A 13-digit expiry adds 81 bytes to the escaped token.
  EXPECT_EQ(nearby_invite_json("", 1700000000000, std::string(16, 'n')).size(), 81u);
}

TEST(NearbyMessageText, EscapesOnlyQuotesBackslashesAndControls) {
  struct EscapeCase {
    std::string text;
    std::string written;
  };
  const EscapeCase cases[] = {
      {"\"", R"(\")"},
      {"\\", R"(\\)"},
      {"\t\n\r", R"(\t\n\r)"},
      {"\b\f", R"(\u0008\u000c)"},
      {std::string(1, '\0'), R"(\u0000)"},
      {"\x1F", R"(\u001f)"},
      {"\x7F", "\x7F"},
      {"/", "/"},
      {"\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9 \xF0\x9F\x98\x80"},
      {"plain", "plain"},
  };
  for (const EscapeCase& c : cases) {
    // Text already in the buffer must survive, since the escaper appends to it and does not clear
    // it.
    std::string out = "prefix:";
    nearby_json_escape(c.text, out);
    EXPECT_EQ(out, "prefix:" + c.written);
  }
}

TEST(NearbyMessageText, WrittenTextsReadBackAsTheSameMessage) {
  // The zero byte is added as a counted string, because a plain literal would end at it and the
  // test would lose that case.
  const std::string token = std::string("q\"b\\t\tc\x01") + "\xC3\xA9\xF0\x9F\x98\x80/\x7F" + std::string(1, '\0');
  EXPECT_EQ(nearby_parse_message(nearby_invite_json(token, 42, "nonce\"\\")), invite(token, "nonce\"\\", 42));
  EXPECT_EQ(nearby_parse_message(nearby_reply_json(token)), reply(token));
  EXPECT_EQ(nearby_parse_message(nearby_decline_json()), decline());
  // The escaped form as the peer writes it.
  EXPECT_NE(nearby_reply_json("\"\\\t\x01").find(R"(\"\\\t\u0001)"), std::string::npos);
}

// The reader accepts the highest 32-bit version and the kind "k", which shows that judging
// versions and kinds is left to the later checks.
TEST(NearbyWire, ArrayFormHoldsTheFieldsByPosition) {
  const auto wire = nearby_wire_from_slice(R"([4294967295,"k","t",9,"n"])");
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire, (Wire{.v = 4294967295u, .kind = "k", .token = "t", .exp = 9, .nonce = "n"}));
  // Deep nesting in a skipped value costs no recursion.
  const std::string deep = R"({"v":1,"kind":"decline","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_TRUE(nearby_wire_from_slice(deep));
  // The same nesting without its closing brackets fails, so a skipped value is still followed to
  // its proper end.
  EXPECT_FALSE(nearby_wire_from_slice(R"({"v":1,"kind":"decline","x":)" + std::string(100000, '[') + "}"));
}

}  // namespace
}  // namespace zarvi::nearby
