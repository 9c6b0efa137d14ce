/*
 * Feeds a parser header lines one at a time and checks the status and fields of the final response
 * head. An empty line ends a block: a 1xx block is dropped and reading goes on, while the block of
 * a final status completes the head. The later tests use generated lines to hold a block to its
 * maximum number of header lines. Headers are taken only after the head is complete.
 */
#include "platform/http/response_head_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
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

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ResponseHeadParserTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResponseHeadParserTest, ReadsTheFinalHead) {
  const Case& c = GetParam();
  ResponseHeadParser parser;
  bool complete = false;
  for (const std::string& line : c.lines) {
    // Completion is remembered rather than read from the last step, because a row may go on with
    // trailer lines after the head has ended.
    if (parser.take_line(line) == ResponseHeadParser::Step::Complete) complete = true;
  }
  ASSERT_TRUE(complete);
  EXPECT_EQ(parser.status(), c.status);
  EXPECT_EQ(parser.take_headers().entries(), c.headers);
}

// A folded line joins the value before it with one space: "1" and "  more" give "1 more", a blank
// continuation adds nothing, and "b" folded onto an empty value gets no leading space. Fields are
// grouped by lower-cased name in order of first appearance, so B, a, b, A, C, B comes out as b 1,
// 3, 6, then a 2, 4, then c 5.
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
        Case{"FoldedLinesJoinThePreviousValue",
             {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "  more\r\n", " \t\r\n", "B:\r\n", "\tb\r\n", "\r\n"},
             200,
             {{"a", "1 more"}, {"b", "b"}}},
        Case{"ValueBytesPassUnchanged",
             {"HTTP/1.1 200 OK\r\n", "X: \x80\tz\x01\r\n", "Empty:\r\n", "\r\n"},
             200,
             {{"x", "\x80\tz\x01"}, {"empty", ""}}},
        Case{"BareLineEnds", {"HTTP/1.1 302 Found\n", "Location: /x\n", "\n"}, 302, {{"location", "/x"}}},
        Case{"NamesGroupInOrderOfFirstAppearanceWhateverTheirCase",
             {"HTTP/1.1 200 OK\r\n", "B: 1\r\n", "a: 2\r\n", "b: 3\r\n", "A: 4\r\n", "C: 5\r\n", "B: 6\r\n", "\r\n"},
             200,
             {{"b", "1"}, {"b", "3"}, {"b", "6"}, {"a", "2"}, {"a", "4"}, {"c", "5"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseHeadParser, AnUnfinishedHeadIsNotComplete) {
  ResponseHeadParser parser;
  EXPECT_EQ(parser.take_line("HTTP/1.1 200 OK\r\n"), ResponseHeadParser::Step::More);
  EXPECT_EQ(parser.take_line("A: 1\r\n"), ResponseHeadParser::Step::More);
  EXPECT_FALSE(parser.complete());
  // A status line starts a new block even though no empty line ended the one before. The empty
  // line below therefore closes the 100 block, which is interim, and the 200 head stays
  // unfinished.
  EXPECT_EQ(parser.take_line("HTTP/1.1 100 Continue\r\n"), ResponseHeadParser::Step::More);
  EXPECT_EQ(parser.take_line("\r\n"), ResponseHeadParser::Step::More);
  EXPECT_FALSE(parser.complete());
}

// What a head of `count` header lines made of `line` comes to.
struct HeadOutcome {
  std::size_t refused_at = 0;  // the 1-based line that was refused, 0 for none
  bool complete = false;
  // Stays 0 unless the head completes, since the headers are not taken otherwise.
  std::size_t fields = 0;
};

// Sends a status line, `count` generated lines and the closing empty line. It does not stop at a
// refusal, so it also shows what the parser answers to a flood that goes on.
HeadOutcome read_head(std::size_t count, const std::function<std::string(std::size_t)>& line) {
  ResponseHeadParser parser;
  HeadOutcome outcome;
  EXPECT_EQ(parser.take_line("HTTP/1.1 200 OK\r\n"), ResponseHeadParser::Step::More);
  for (std::size_t i = 0; i < count; ++i) {
    if (parser.take_line(line(i)) == ResponseHeadParser::Step::TooManyLines && outcome.refused_at == 0) {
      outcome.refused_at = i + 1;
    }
  }
  const ResponseHeadParser::Step last = parser.take_line("\r\n");
  // A refusal lasts: the closing empty line is answered with TooManyLines exactly when an earlier
  // line was refused, so such a head cannot complete late.
  EXPECT_EQ(last == ResponseHeadParser::Step::TooManyLines, outcome.refused_at != 0);
  outcome.complete = parser.complete();
  if (outcome.complete) outcome.fields = parser.take_headers().size();
  return outcome;
}

// A head of 1,000 header lines is read; the 1,001st line refuses the response, whatever kind of
// line it is, and a flood of lines is refused at the same line and never completes.
TEST(ResponseHeadParser, AHeadOfMoreThanAThousandLinesIsRefused) {
  // The four generators differ in how many fields their lines make: a new name each time, one name
  // repeated, one field folded over many lines, and lines that are no field at all.
  const auto distinct = [](std::size_t i) { return "X-" + std::to_string(i) + ": v\r\n"; };
  const auto same = [](std::size_t) { return std::string("a:\n"); };
  const auto folded = [](std::size_t i) { return std::string(i == 0 ? "A: 1\r\n" : " more\r\n"); };
  const auto no_colon = [](std::size_t) { return std::string("junk\r\n"); };
  struct Case {
    const char* name;
    std::size_t lines;
    std::function<std::string(std::size_t)> line;
    HeadOutcome expected;
  };
  // Lines are counted, not names or fields. The 1,001 folded lines belong to a single field and
  // are still refused, while 1,000 lines of one name pass and count as 1,000 fields.
  const Case cases[] = {
      {"1,000 distinct fields", 1'000, distinct, {.refused_at = 0, .complete = true, .fields = 1'000}},
      {"1,000 fields of one name", 1'000, same, {.refused_at = 0, .complete = true, .fields = 1'000}},
      {"1,001 distinct fields", 1'001, distinct, {.refused_at = 1'001, .complete = false, .fields = 0}},
      {"1,001 fields of one name", 1'001, same, {.refused_at = 1'001, .complete = false, .fields = 0}},
      {"100,000 distinct fields", 100'000, distinct, {.refused_at = 1'001, .complete = false, .fields = 0}},
      {"100,000 fields of one name", 100'000, same, {.refused_at = 1'001, .complete = false, .fields = 0}},
      {"1,001 lines of one folded field", 1'001, folded, {.refused_at = 1'001, .complete = false, .fields = 0}},
      {"1,001 lines without a colon", 1'001, no_colon, {.refused_at = 1'001, .complete = false, .fields = 0}},
  };
  for (const Case& c : cases) {
    const HeadOutcome outcome = read_head(c.lines, c.line);
    EXPECT_EQ(outcome.refused_at, c.expected.refused_at) << c.name;
    EXPECT_EQ(outcome.complete, c.expected.complete) << c.name;
    EXPECT_EQ(outcome.fields, c.expected.fields) << c.name;
  }
}

// Each block is held to the limit on its own: interim blocks are dropped as they end.
TEST(ResponseHeadParser, TheLineLimitHoldsPerBlock) {
  ResponseHeadParser parser;
  const std::pair<const char*, ResponseHeadParser::Step> blocks[] = {
      {"HTTP/1.1 103 Early Hints\r\n", ResponseHeadParser::Step::More},
      {"HTTP/1.1 200 OK\r\n", ResponseHeadParser::Step::Complete},
  };
  for (const auto& [status_line, end] : blocks) {
    EXPECT_EQ(parser.take_line(status_line), ResponseHeadParser::Step::More);
    // Both blocks are filled exactly to the limit. If the count carried over from the 103 block,
    // the first header line of the 200 block would already be refused.
    for (std::size_t i = 0; i < ResponseHeadParser::kMaxHeaderLines; ++i) {
      // Stops at the first wrong step instead of reporting a failure for every further line.
      ASSERT_EQ(parser.take_line("Link: </a>\r\n"), ResponseHeadParser::Step::More) << status_line << i;
    }
    EXPECT_EQ(parser.take_line("\r\n"), end) << status_line;
  }
  // Only the fields of the 200 block are left; keeping the interim ones would give twice as many.
  EXPECT_EQ(parser.take_headers().size(), ResponseHeadParser::kMaxHeaderLines);
}

}  // namespace
}  // namespace zarvi::platform::http
