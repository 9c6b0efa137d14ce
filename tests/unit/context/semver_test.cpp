/*
 * Parses version texts and checks both the resulting fields and the refusals. An accepted text
 * must also print back exactly as it was written, so parsing may not lose or normalise anything.
 */
#include "context/semver.h"

#include <gtest/gtest.h>

namespace zarvi::context {
namespace {

TEST(SemVer, ParsesWellFormedVersions) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  // The last case is the largest unsigned 64-bit number. One more, 18446744073709551616, is in the
  // list of refused texts below, so an overflow is an error and does not wrap to zero.
  const Case cases[] = {
      {"1.1.0", {1, 1, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // build metadata may have leading zeros
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<SemVer> parsed = parse_semver(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
    EXPECT_EQ(to_string(*parsed), c.text);
  }
}

TEST(SemVer, RefusesMalformedVersions) {
  // A leading zero is refused in the three numbers and in a numeric pre-release part such as "01",
  // though build metadata may have it. Empty parts after "-", "+" or between dots are refused, and
  // surrounding spaces are not trimmed.
  for (const char* text : {"", "1", "1.1", "1.1.0.0", "01.1.0", "1.01.0", "1.1.00", "1.1.x",
                           "-1.1.0", "1.1.0-", "1.1.0+", "1.1.0-01", "1.1.0-a..b", "1.1.0-a_b",
                           " 1.1.0", "1.1.0 ", "18446744073709551616.0.0", "v1.1.0"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zarvi::context
