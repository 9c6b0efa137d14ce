/*
 * Parks replies under generated ids and takes them back, checking that an id works once and for
 * the webview it was parked for. Whatever take returns is turned into a short text by a helper, so
 * a reply and an empty result can be compared in the same way. Dropping a webview discards its
 * parked replies and leaves those of others.
 */
#include "shell/parked_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvi::shell {
namespace {

constexpr WebviewId kOwner{7};
constexpr WebviewId kOther{8};

Reply raw(Bytes bytes) { return {.kind = ReplyKind::Raw, .bytes = std::move(bytes)}; }

// What a taken answer holds, in one comparable text; "none" when nothing was given.
std::string shown(const std::optional<Reply>& answer) {
  if (!answer) return "none";
  switch (answer->kind) {
    case ReplyKind::Json:
      return "json " + answer->text;
    case ReplyKind::Raw: {
      std::string bytes = "raw";
      // to_string takes each byte as a number, not as a character, so the bytes 1, 2 and 3 give
      // "raw 1 2 3".
      for (const std::uint8_t byte : answer->bytes) bytes += " " + std::to_string(byte);
      return bytes;
    }
    case ReplyKind::Error:
      return "error " + answer->text;
  }
  // Reached only if kind holds a value outside the three cases; the text matches none of the
  // expected ones.
  return "?";
}

TEST(ParkedAnswersTest, AnAnswerIsTakenOnceAndOnlyByItsOwnWebview) {
  ParkedAnswers parked;
  const Result<std::string> first = parked.park(kOwner, raw({1, 2, 3}));
  const Result<std::string> second = parked.park(kOwner, raw({4}));
  const Result<std::string> text = parked.park(kOwner, {.kind = ReplyKind::Json, .text = R"([{"a":1}])"});
  // Stops before any id is dereferenced below, since parking returns a Result that can hold an
  // error.
  ASSERT_TRUE(first.has_value() && second.has_value() && text.has_value());
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);

  EXPECT_EQ(shown(parked.take(*first, kOwner)), "raw 1 2 3");
  EXPECT_EQ(shown(parked.take(*first, kOwner)), "none");
  EXPECT_EQ(shown(parked.take(*text, kOwner)), R"(json [{"a":1}])");
  // Shown by another webview, the id is spent without giving the bytes away.
  EXPECT_EQ(shown(parked.take(*second, kOther)), "none");
  EXPECT_EQ(shown(parked.take(*second, kOwner)), "none");
  EXPECT_EQ(shown(parked.take("", kOwner)), "none");
  // Zero also proves that the attempt by the other webview removed the entry and did not merely
  // hide it.
  EXPECT_EQ(parked.size(), 0u);
}

TEST(ParkedAnswersTest, DroppingAWebviewForgetsOnlyItsAnswers) {
  ParkedAnswers parked;
  const Result<std::string> mine = parked.park(kOwner, raw({1}));
  const Result<std::string> theirs = parked.park(kOther, raw({2}));
  ASSERT_TRUE(mine.has_value() && theirs.has_value());
  // Comes before both takes, because taking an entry would remove it and leave nothing for the
  // drop to prove.
  parked.drop(kOwner);
  EXPECT_EQ(shown(parked.take(*mine, kOwner)), "none");
  EXPECT_EQ(shown(parked.take(*theirs, kOther)), "raw 2");
}

}  // namespace
}  // namespace zarvi::shell
