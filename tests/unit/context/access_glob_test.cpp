/*
 * Compiles glob patterns and matches them against whole labels, byte for byte and with case, where
 * a star stands for any run of bytes, even none, and a question mark for exactly one.
 */
#include "context/access_glob.h"

#include <gtest/gtest.h>

namespace zarvi::context {
namespace {

TEST(GlobPattern, MatchesLabelsWithStarAndQuestionMark) {
  struct Case {
    std::string pattern;
    std::string label;
    bool matches;
  };
  // Literal parts must all occur, in order: "*-*-*" needs two hyphens, so "a-b" fails, and "a*b*c"
  // fails on "aXXcYYb" because no c follows the b.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "presentation-controls", true},
      {"presentation-*", "presentation-controls", true},
      {"presentation-*", "presentation", false},
      {"m?in", "main", true},
      {"m?in", "mn", false},
      {"*-*-*", "a-b-c", true},
      {"*-*-*", "a-b", false},
      {"a*b*c", "aXXbYYbZZc", true},
      {"a*b*c", "aXXcYYb", false},
      {"**", "anything", true},
      {"literal*", "literal*", true},  // a star in the label is just a byte
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
}

TEST(GlobPattern, RefusesSyntaxOfRicherGlobs) {
  // The third pattern is a, backslash, star: a star cannot be escaped, so a literal one cannot be
  // demanded.
  for (const char* pattern : {"[ab]", "main{,2}", "a\\*", "x]"}) {
    const auto compiled = GlobPattern::compile(pattern);
    ASSERT_FALSE(compiled.has_value()) << pattern;
    EXPECT_NE(compiled.error().find("unsupported glob syntax"), std::string::npos);
  }
}

}  // namespace
}  // namespace zarvi::context
