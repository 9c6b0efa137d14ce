/*
 * Plays response bodies against a byte limit and checks that a body within it is kept whole and
 * one beyond it is marked too large. Each row runs in the order of a transfer: the head, then the
 * chunks until one is answered with Stop, and last the kept bytes are taken out. A row holds the
 * input together with every decision expected on the way.
 */
#include "platform/http/bounded_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zarvi::platform::http {
namespace {

struct Case {
  const char* name;
  std::optional<std::uint64_t> announced;
  std::vector<std::string> chunks;
  BodyDecision head_decision;
  std::vector<ChunkDecision> chunk_decisions;  // one per chunk offered; none after a Stop
  bool too_large;
  std::string kept;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr std::uint64_t kLimit = 5;

class BoundedBodyTest : public ::testing::TestWithParam<Case> {};

TEST_P(BoundedBodyTest, KeepsABodyUpToTheLimitAndMarksOneBeyondIt) {
  const Case& c = GetParam();
  BoundedBody body(kLimit);
  EXPECT_EQ(body.on_head(ResponseHead{.status = 200, .headers = {}, .content_length = c.announced}), c.head_decision);
  std::vector<ChunkDecision> decisions;
  // After a Drop no chunk is offered, so `decisions` stays empty as the row expects.
  if (c.head_decision == BodyDecision::Read) {
    for (const std::string& chunk : c.chunks) {
      decisions.push_back(body.on_chunk(chunk));
      if (decisions.back() == ChunkDecision::Stop) break;
    }
  }
  EXPECT_EQ(decisions, c.chunk_decisions);
  EXPECT_EQ(body.too_large(), c.too_large);
  // Taking the bytes consumes the body, so it comes after the other questions.
  EXPECT_EQ(std::move(body).take(), c.kept);
}

constexpr auto kRead = BodyDecision::Read;
constexpr auto kDrop = BodyDecision::Drop;
constexpr auto kMore = ChunkDecision::More;
constexpr auto kStop = ChunkDecision::Stop;

// With a limit of 5, "abc" then "def" would make 6 bytes: the second chunk is refused whole and
// "abc" stays, not "abcde".
INSTANTIATE_TEST_SUITE_P(
    Bodies, BoundedBodyTest,
    ::testing::Values(
        Case{"AnnouncedOverTheLimitIsDroppedBeforeAnyByte", 6, {"abcdef"}, kDrop, {}, true, ""},
        Case{"AnnouncedAtTheLimitIsRead", 5, {"abc", "de"}, kRead, {kMore, kMore}, false, "abcde"},
        Case{"UnannouncedUpToTheLimitIsKept", std::nullopt, {"ab", "", "cde"}, kRead, {kMore, kMore, kMore}, false,
             "abcde"},
        Case{"AChunkCrossingTheLimitStopsAndIsNotKept", std::nullopt, {"abc", "def", "g"}, kRead, {kMore, kStop},
             true, "abc"},
        Case{"AnAnnouncedLengthTheBodyOutgrowsStillStops", 2, {"ab", "cdef"}, kRead, {kMore, kStop}, true, "ab"},
        Case{"AFullBodyTakesNoFurtherByte", std::nullopt, {"abcde", "f"}, kRead, {kMore, kStop}, true, "abcde"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvi::platform::http
