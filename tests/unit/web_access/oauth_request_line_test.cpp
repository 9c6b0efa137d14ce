// Which request lines complete the sign-in wait, and with what query.
#include "web_access/oauth_request_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "web_access/oauth_wait_redirect.h"

namespace zarvi::web_access {
namespace {

using namespace std::string_view_literals;

// Runs of white space count as one separator and leading white space is skipped, so `
// \tGET\t\t/x?y   HTTP/1.1` yields `/x?y`. A line with fewer than two pieces has no target.
TEST(OauthRequestLine, TargetIsTheSecondPieceBetweenUnicodeWhiteSpace) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> target;
  };
  const Case cases[] = {
      {"GET /cb?code=1 HTTP/1.1\r\n", "/cb?code=1"},
      {"GET /cb?code=1", "/cb?code=1"},
      {"  \tGET\t\t/x?y   HTTP/1.1\n", "/x?y"},
      // Method and version are not looked at.
      {"BREW /?a", "/?a"},
      {"G\xC2\xA0/nbsp?q", "/nbsp?q"},            // U+00A0 separates
      {"G\xE3\x80\x80/ideo?q\xE2\x80\xA8rest", "/ideo?q"},  // U+3000 and U+2028
      {"GET\x0B/vt?q\x0C", "/vt?q"},
      {"GET\xC2\x85/nel?q", "/nel?q"},            // U+0085
      // Zero width space is no white space: one piece.
      {"GET\xE2\x80\x8B/zw?q", std::nullopt},
      {"GET\r\n", std::nullopt},
      {"GET", std::nullopt},
      {"", std::nullopt},
      {" \r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(request_target(c.line), c.target);
  }
}

// An empty query differs from none: `/?` gives an empty string, `/` gives nullopt. The split is at
// the first question mark, so `/a?b?c` gives `b?c`, and a fragment stays in the query.
TEST(OauthRequestLine, QueryIsEverythingAfterTheFirstQuestionMarkUndecoded) {
  struct Case {
    std::string_view target;
    std::optional<std::string_view> query;
  };
  const Case cases[] = {
      {"/callback?code=a%20b&state=x%2Fy", "code=a%20b&state=x%2Fy"},
      {"/?", ""},
      {"?", ""},
      {"/a?b?c", "b?c"},
      {"/cb?error=access_denied#frag", "error=access_denied#frag"},
      {"/favicon.ico", std::nullopt},
      {"/", std::nullopt},
      {"http://127.0.0.1:5000/cb?code=1", "code=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target));
    EXPECT_EQ(redirect_query(c.target), c.query);
  }
}

TEST(OauthRequestLine, TimeLimitIsClampedToOneSecondAndTenMinutes) {
  // The input is unsigned and the result signed. UINT64_MAX has to be clamped before the
  // conversion: turned into a signed value first, it would be -1 and end up at the lower bound of
  // 1'000 instead of 600'000.
  const std::pair<std::uint64_t, std::int64_t> cases[] = {
      {0, 1'000},           {999, 1'000},         {1'000, 1'000},    {1'001, 1'001},
      {600'000, 600'000},   {600'001, 600'000},   {10'000'000, 600'000},
      {UINT64_MAX, 600'000},
  };
  for (const auto& [given, limit] : cases) {
    SCOPED_TRACE(given);
    // The counts are milliseconds, so 999 rises to 1'000 while 1'001 passes unchanged.
    EXPECT_EQ(oauth_time_limit(given).count(), limit);
  }
}

}  // namespace
}  // namespace zarvi::web_access
