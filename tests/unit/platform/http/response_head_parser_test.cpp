#include "platform/http/response_head_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zarvi::platform::http {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Case {
  const char* name;
  std::vector<std::string> lines;  // as libcurl hands them over, line ends included
  std::uint16_t status;
  Pairs headers;
};

class ResponseHeadParserTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResponseHeadParserTest, ReadsTheFinalHead) {
  const Case& c = GetParam();
  ResponseHeadParser parser;
  bool complete = false;
  for (const std::string& line : c.lines) {
    if (parser.take_line(line) == ResponseHeadParser::Step::Complete) complete = true;
  }
  ASSERT_TRUE(complete);
  EXPECT_EQ(parser.status(), c.status);
  EXPECT_EQ(parser.take_headers().entries(), c.headers);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ResponseHeadParserTest,
    ::testing::Values(
        Case{"Plain",
             {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "X-Spaced:   a b  \r\n", "\r\n"},
             200,
             {{"content-type", "text/plain"}, {"x-spaced", "a b"}}},
        Case{"InterimBlocksAreSkipped",
             {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "\r\n",
              "HTTP/1.1 404 Not Found\r\n", "A: 1\r\n", "\r\n"},
             404,
             {{"a", "1"}}},
        Case{"Http2StatusLine", {"HTTP/2 204\r\n", "x: 1\r\n", "\r\n"}, 204, {{"x", "1"}}},
        Case{"TrailersAfterTheHeadAreIgnored",
             {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n", "Trailer-Field: x\r\n", "\r\n"},
             200,
             {{"a", "1"}}},
        Case{"RepeatedNamesStayTogetherInOrder",
             {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "B: 2\r\n", "a: 3\r\n", "\r\n"},
             200,
             {{"a", "1"}, {"a", "3"}, {"b", "2"}}},
        Case{"FoldedLineJoinsThePreviousValue",
             {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "  more\r\n", "\r\n"}, 200, {{"a", "1 more"}}},
        Case{"ValueBytesPassUnchanged",
             {"HTTP/1.1 200 OK\r\n", "X: \x80\tz\x01\r\n", "Empty:\r\n", "\r\n"},
             200,
             {{"x", "\x80\tz\x01"}, {"empty", ""}}},
        Case{"BareLineEnds", {"HTTP/1.1 302 Found\n", "Location: /x\n", "\n"}, 302, {{"location", "/x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHeadParser, AnUnfinishedHeadIsNotComplete) {
  ResponseHeadParser parser;
  EXPECT_EQ(parser.take_line("HTTP/1.1 200 OK\r\n"), ResponseHeadParser::Step::More);
  EXPECT_EQ(parser.take_line("A: 1\r\n"), ResponseHeadParser::Step::More);
  EXPECT_FALSE(parser.complete());
  EXPECT_EQ(parser.take_line("HTTP/1.1 100 Continue\r\n"), ResponseHeadParser::Step::More);
  EXPECT_EQ(parser.take_line("\r\n"), ResponseHeadParser::Step::More);
  EXPECT_FALSE(parser.complete());
}

}  // namespace
}  // namespace zarvi::platform::http
