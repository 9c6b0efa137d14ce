/*
 * Checks the shape of generated tokens and the exact comparison of a stored token with a
 * candidate.
 */
#include "automation/render/token.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::automation::render {
namespace {

TEST(RenderToken, NewTokensAre32LowerCaseHexCharactersAndDiffer) {
  const std::string first = new_token();
  const std::string second = new_token();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_NE(first, second);
}

TEST(RenderToken, MatchesOnlyTheWholeNonEmptyToken) {
  const std::string stored = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string stored;
    std::string candidate;
    bool matches;
  };
  // The near misses differ by one character more, one fewer, the case of the last letter, or the
  // first character. An empty stored token matches nothing, not even an empty candidate, so an
  // unset token never lets a request through.
  const Case cases[] = {
      {stored, stored, true},
      {stored, stored + "0", false},
      {stored, stored.substr(0, 31), false},
      {stored, "", false},
      {stored, "0123456789abcdef0123456789abcdeF", false},
      {stored, "x123456789abcdef0123456789abcdef", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token_matches(c.stored, c.candidate), c.matches) << "[" << c.candidate << "]";
  }
}

}  // namespace
}  // namespace zarvi::automation::render
