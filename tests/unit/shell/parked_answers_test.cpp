#include "shell/parked_answers.h"

#include <gtest/gtest.h>

namespace zarvi::shell {
namespace {

constexpr WebviewId kOwner{7};
constexpr WebviewId kOther{8};

TEST(ParkedAnswersTest, AnAnswerIsTakenOnceAndOnlyByItsOwnWebview) {
  ParkedAnswers parked;
  const Result<std::string> first = parked.park(kOwner, Bytes{1, 2, 3});
  const Result<std::string> second = parked.park(kOwner, Bytes{4});
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);

  EXPECT_EQ(parked.take(*first, kOwner), Bytes({1, 2, 3}));
  EXPECT_EQ(parked.take(*first, kOwner), std::nullopt);
  // Shown by another webview, the id is spent without giving the bytes away.
  EXPECT_EQ(parked.take(*second, kOther), std::nullopt);
  EXPECT_EQ(parked.take(*second, kOwner), std::nullopt);
  EXPECT_EQ(parked.take("", kOwner), std::nullopt);
  EXPECT_EQ(parked.size(), 0u);
}

TEST(ParkedAnswersTest, DroppingAWebviewForgetsOnlyItsAnswers) {
  ParkedAnswers parked;
  const Result<std::string> mine = parked.park(kOwner, Bytes{1});
  const Result<std::string> theirs = parked.park(kOther, Bytes{2});
  ASSERT_TRUE(mine.has_value() && theirs.has_value());
  parked.drop(kOwner);
  EXPECT_EQ(parked.take(*mine, kOwner), std::nullopt);
  EXPECT_EQ(parked.take(*theirs, kOther), Bytes({2}));
}

}  // namespace
}  // namespace zarvi::shell
