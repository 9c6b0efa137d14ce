/*
 * Feeds raw JSON bodies to parse_render_request and checks either the request it returns or the
 * exact error text. Good bodies come as an object with named fields or as an array with fields by
 * position, and each is compared with a whole expected RenderRequest. Bad bodies are checked for
 * both wording and position, since the message names the line and column where reading stopped.
 * Other tests cover very deep nesting, bytes around the value, and messages that must stay short
 * however long the request is.
 */
#include "automation/render/request.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::automation::render {
namespace {

using Params = std::map<std::string, std::string>;

TEST(RenderRequest, ReadsObjectsAndArraysOfTheFields) {
  struct Case {
    std::string body;
    RenderRequest expected;
  };
  // An empty object or array gives a default request. In an array the order is token, op, toolUrl,
  // toolId, query, format, params, outPath; a short array leaves the rest at their defaults, so
  // ["t","ping"] sets the first two. Params that are present but empty stay distinct from absent
  // ones.
  const Case cases[] = {
      {"{}", {}},
      {"[]", {}},
      {" \t\r\n{} \t\r\n", {}},
      {R"({"token":"t","op":"ping"})", {.token = "t", .op = "ping"}},
      {R"({"token":"t","toolUrl":"https://x/#/tool/qr-code?a=1","toolId":"qr","query":"?q=1",)"
       R"("format":"svg","params":{"b":"2","a":"1"},"outPath":"/tmp/o.svg"})",
       {.token = "t",
        .tool_url = "https://x/#/tool/qr-code?a=1",
        .tool_id = "qr",
        .query = "?q=1",
        .format = "svg",
        .params = Params{{"a", "1"}, {"b", "2"}},
        .out_path = "/tmp/o.svg"}},
      // null is absent for every field but the token.
      {R"({"op":null,"toolUrl":null,"toolId":null,"query":null,"format":null,"params":null,"outPath":null})", {}},
      // Unknown keys are skipped whatever they hold.
      {R"({"extra":{"deep":[1,{"x":[null,true,2.5]}]},"toolId":"qr","more":"x"})", {.tool_id = "qr"}},
      // A key repeated inside params keeps its last value.
      {R"({"params":{"k":"1","k":"2"}})", {.params = Params{{"k", "2"}}}},
      {R"({"params":{}})", {.params = Params{}}},
      {R"(["t","ping"])", {.token = "t", .op = "ping"}},
      {R"(["t",null,null,"qr",null,null,{"a":"1"},"/o"])",
       {.token = "t", .tool_id = "qr", .params = Params{{"a", "1"}}, .out_path = "/o"}},
      {"{\"toolId\":\"caf\\u00e9 \xE2\x82\xAC\"}", {.tool_id = "caf\xC3\xA9 \xE2\x82\xAC"}},
  };
  for (const Case& c : cases) {
    auto read = parse_render_request(c.body);
    ASSERT_TRUE(read) << c.body << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.body;
  }
}

TEST(RenderRequest, SkipsAnUnknownValueOfAnyDepth) {
  // A reader that called itself once per bracket would need 200,000 nested calls here and could
  // exhaust the stack, so skipping has to work without that.
  const std::size_t depth = 200'000;
  const std::string body =
      R"({"junk":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"toolId":"qr"})";
  auto read = parse_render_request(body);
  ASSERT_TRUE(read) << read.error();
  // The field stands after the nested value, so reading it shows that skipping ended at the
  // matching bracket.
  EXPECT_EQ(read->tool_id, "qr");
}

TEST(RenderRequest, RefusesWhatIsNotARequestNamingWhereReadingStopped) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The column is that of the last character read. For null in {"token":null} that is 13, its
  // final letter. A number ends only when the next character is seen, so the 5 in column 10 is
  // reported at 11, while 12 at the end of the input stays at 2. Maps and sequences are refused at
  // their opening bracket, a repeated field at the closing quote of its key, and a nine-element
  // array at its closing bracket, since there are eight fields.
  const Case cases[] = {
      {R"({"token":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"token":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"params":{"n":5}})", "invalid type: integer `5`, expected a string at line 1 column 17"},
      {R"({"params":{"n":{}}})", "invalid type: map, expected a string at line 1 column 16"},
      {R"({"params":["a"]})", "invalid type: sequence, expected a map at line 1 column 11"},
      {R"({"params":"a=1"})", "invalid type: string \"a=1\", expected a map at line 1 column 15"},
      {R"({"op":true})", "invalid type: boolean `true`, expected a string at line 1 column 10"},
      {R"({"outPath":["x"]})", "invalid type: sequence, expected a string at line 1 column 12"},
      {R"("ping")", "invalid type: string \"ping\", expected struct Request at line 1 column 6"},
      {"12", "invalid type: integer `12`, expected struct Request at line 1 column 2"},
      {"{\"op\":\"ping\",\n\"op\":\"ping\"}", "duplicate field `op` at line 2 column 4"},
      {R"([null])", "invalid type: null, expected a string at line 1 column 5"},
      {R"(["","","","","","",null,"","x"])",
       "invalid length 9, expected fewer elements in array at line 1 column 31"},
  };
  for (const Case& c : cases) {
    auto read = parse_render_request(c.body);
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(read.error(), c.error) << c.body;
  }
}

TEST(RenderRequest, RefusesBrokenJsonWithTheReadersMessage) {
  const std::string bodies[] = {
      "{} x",                          // trailing characters
      "{}\f",                          // form feed is not JSON white space
      "",                              // nothing at all
      R"({"toolId":"a\qb"})",          // bad escape
      "{\"toolId\":\"\xC3(\"}",        // not UTF-8
      R"({"toolId":"\ud800"})",        // lone surrogate
      R"({"toolId":"qr",})",           // trailing comma
  };
  for (const std::string& body : bodies) {
    auto read = parse_render_request(body);
    ASSERT_FALSE(read) << body;
    EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << read.error();
    // The echo of what was read is left out, so the message is always valid in a reply.
    EXPECT_EQ(read.error().find("last read"), std::string::npos) << read.error();
  }
  // The x is the fourth character. In the next check the trailing string is read to its closing
  // quote before it is refused, which gives column 3 of the second line.
  EXPECT_EQ(parse_render_request("{} x").error(), "trailing characters at line 1 column 4");
  EXPECT_EQ(parse_render_request("[]\n\"x\"").error(), "trailing characters at line 2 column 3");
  EXPECT_EQ(parse_render_request("{\"op\":}").error(),
            "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column 7");
}

TEST(RenderRequest, OnlyWhiteSpaceMayFollowAndNothingMayPrecedeTheValue) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The explicit lengths keep the NUL bytes, at which a plain literal would end. The count of 7
  // takes in the six written characters and the literal's own terminator. A NUL is neither white
  // space nor an end of input: after the line feed and one space it is refused at column 2. A byte
  // order mark is refused at the very start.
  const Case cases[] = {
      {std::string("{}\0garbage", 10), "trailing characters at line 1 column 3"},
      {std::string("{} \n \0", 7), "trailing characters at line 2 column 2"},
      {"\xEF\xBB\xBF{}", "syntax error while parsing value - invalid literal at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto read = parse_render_request(c.body);
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

// Errors go back to the client: they name where reading stopped, but never echo its bytes at
// length and never carry the JSON library's own tags.
TEST(RenderRequest, ErrorsDoNotEchoTheRequest) {
  // A one with a million zeros is far beyond the range of a double, so the number is refused as
  // out of range before its type is compared with the expected string.
  const std::string digits = "1" + std::string(1'000'000, '0');
  const std::string long_text(100'000, 'a');
  struct Case {
    std::string body;
    std::string error;
  };
  // The columns are sums: 6 characters in {"op": or 8 in "token": on the second line, then the
  // digits, then one for the character that ends the number. For params, 11 characters lead up to
  // the text and one closing quote follows it. The quoted value is cut to 64 characters and an
  // ellipsis.
  const Case cases[] = {
      {R"({"op":)" + digits + "}", "number out of range at line 1 column " + std::to_string(6 + digits.size() + 1)},
      {"{\n\"token\":" + digits + "}", "number out of range at line 2 column " + std::to_string(8 + digits.size() + 1)},
      {R"({"params":")" + long_text + R"("})",
       "invalid type: string \"" + std::string(64, 'a') + "\u2026\", expected a map at line 1 column " +
           std::to_string(11 + long_text.size() + 1)},
  };
  for (const Case& c : cases) {
    auto read = parse_render_request(c.body);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.error);
    EXPECT_EQ(read.error().find("json.exception"), std::string::npos);
  }
}

}  // namespace
}  // namespace zarvi::automation::render
