/*
 * Tests how a request changes when a redirect is followed. `request_to` builds the request,
 * `follow_redirect` takes it with a status and the response headers, and on success rewrites it in
 * place, so the tests inspect the same object afterwards. Separate tables cover the destination,
 * the headers that survive a change of origin, and the method and body. Because the request
 * carries its state from hop to hop, a header dropped on one hop is gone for the next.
 */
#include "web_access/remote_fetch_redirect.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zarvi::web_access {
namespace {

using platform::http::HeaderMap;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Appends rather than sets, so a repeated name such as `cookie` keeps both of its values.
HeaderMap map_of(const Pairs& pairs) {
  HeaderMap map;
  for (const auto& [name, value] : pairs) map.append(name, value);
  return map;
}

// The defaults give a bare GET. `url` has to parse, since its parsed form becomes the request's
// address.
HopRequest request_to(const std::string& url, std::string method = "GET", Pairs headers = {},
                      std::vector<std::uint8_t> body = {}) {
  auto address = base::parse_url(url);
  EXPECT_TRUE(address.has_value()) << url;
  return HopRequest{.address = *address, .method = std::move(method), .headers = map_of(headers),
                    .body = std::move(body)};
}

// Sweeps the statuses from 100 to 599, so neighbours such as 300 and 304 are shown not to be
// followed.
TEST(RemoteFetchRedirect, OnlyTheFiveRedirectStatusesAreFollowed) {
  for (std::uint16_t status = 100; status < 600; ++status) {
    const bool followed = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(is_followed_redirect(status), followed) << status;
  }
}

struct DestinationCase {
  const char* name;
  std::optional<std::string> location;  // absent: no location header
  std::string result;                   // the next address, or the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it, failures would dump the struct's raw bytes.
void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class RedirectDestinationTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(RedirectDestinationTest, JoinsAndChecksTheLocation) {
  const DestinationCase& c = GetParam();
  // The base has a path, a query and a fragment so that joining shows what each location replaces:
  // `c?d=1` swaps the last path segment and the query, while an empty location keeps `/a/b?q` and
  // loses the fragment.
  HopRequest request = request_to("https://public.test/a/b?q#f");
  // An absent header and an empty one differ: the first is an error, the second leads back to the
  // same page.
  const HeaderMap response = c.location ? map_of({{"location", *c.location}}) : HeaderMap();
  const auto followed = follow_redirect(request, 302, response);
  EXPECT_EQ(followed ? request.address.href() : followed.error(), c.result);
}

// The messages tell the stages apart. A missing header, a high byte or a control byte is refused
// before joining; a location that cannot be joined has its own message; the joined address must
// then be https, free of credentials and in public space. Tab is the control character let
// through, and the address parser removes it, so `/x\ty` becomes `/xy`.
INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectDestinationTest,
    ::testing::Values(
        DestinationCase{"Absent", std::nullopt, "The remote service redirected without a valid destination."},
        DestinationCase{"HighByte", "/caf\xc3\xa9", "The remote service redirected without a valid destination."},
        DestinationCase{"ControlByte", "/a\x01", "The remote service redirected without a valid destination."},
        DestinationCase{"TabIsAllowed", "/x\ty", "https://public.test/xy"},
        DestinationCase{"Relative", "c?d=1", "https://public.test/a/c?d=1"},
        DestinationCase{"Empty", "", "https://public.test/a/b?q"},
        DestinationCase{"Absolute", "https://other.test:8443/z", "https://other.test:8443/z"},
        DestinationCase{"DoesNotJoin", "https://[zz/", "The remote service redirected to an invalid destination."},
        DestinationCase{"OtherScheme", "http://public.test/", "Native remote requests require https."},
        DestinationCase{"Credentials", "https://u:p@public.test/", "The remote address must not contain credentials."},
        DestinationCase{"PrivateLiteral", "https://10.0.0.5/",
                        "The remote address does not resolve to public network space."}),
    [](const auto& info) { return std::string(info.param.name); });

struct OriginCase {
  const char* name;
  std::string from;
  std::string location;
  bool credentials_kept;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class RedirectOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RedirectOriginTest, CredentialsLeaveOnlyWithTheOrigin) {
  const OriginCase& c = GetParam();
  // Two cookie values with another header between them, so that a removal which stops at the first
  // match would be noticed.
  HopRequest request = request_to(c.from, "GET",
                                  {{"authorization", "a1"}, {"cookie", "c1"}, {"x-kept", "k"}, {"cookie", "c2"}});
  ASSERT_TRUE(follow_redirect(request, 307, map_of({{"location", c.location}})));
  // `entries()` lists both cookies side by side although `x-kept` was appended between them, so
  // the expected order differs from the order above.
  const Pairs kept = {{"authorization", "a1"}, {"cookie", "c1"}, {"cookie", "c2"}, {"x-kept", "k"}};
  const Pairs without = {{"x-kept", "k"}};
  EXPECT_EQ(request.headers.entries(), c.credentials_kept ? kept : without);
}

// Origins are compared after parsing: `PUBLIC.test:443` equals `public.test` on https, while port
// 8443 on the same host is another origin.
INSTANTIATE_TEST_SUITE_P(
    Origins, RedirectOriginTest,
    ::testing::Values(OriginCase{"SameOrigin", "https://public.test/a", "/b", true},
                      OriginCase{"ExplicitDefaultPort", "https://public.test/a", "https://PUBLIC.test:443/b", true},
                      OriginCase{"OtherHost", "https://public.test/a", "https://other.test/a", false},
                      OriginCase{"OtherPort", "https://public.test/a", "https://public.test:8443/a", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first hop removes both headers from the request itself, so returning to public.test has
// nothing to restore them from.
TEST(RemoteFetchRedirect, CredentialsStayDroppedBackOnTheFirstOrigin) {
  HopRequest request = request_to("https://public.test/", "GET", {{"authorization", "a"}, {"cookie", "c"}});
  ASSERT_TRUE(follow_redirect(request, 302, map_of({{"location", "https://other.test/"}})));
  ASSERT_TRUE(follow_redirect(request, 302, map_of({{"location", "https://public.test/"}})));
  EXPECT_TRUE(request.headers.empty());
}

struct MethodCase {
  std::string method;
  std::uint16_t status;
  std::string next_method;
  // Also decides about `content-type`, which describes the body and has to go with it; the
  // unrelated header `x` stays either way.
  bool body_kept;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.method << " " << c.status; }

class RedirectMethodTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(RedirectMethodTest, RewritesTheMethodByStatus) {
  const MethodCase& c = GetParam();
  // GET and HEAD rows carry a body too, so that the 303 rows can show it being dropped even where
  // the method stays the same.
  HopRequest request = request_to("https://public.test/", c.method, {{"content-type", "text/plain"}, {"x", "1"}},
                                  {1, 2, 3});
  ASSERT_TRUE(follow_redirect(request, c.status, map_of({{"location", "/next"}})));
  EXPECT_EQ(request.method, c.next_method);
  const std::vector<std::uint8_t> body = {1, 2, 3};
  EXPECT_EQ(request.body, c.body_kept ? body : std::vector<std::uint8_t>());
  const Pairs with_type = {{"content-type", "text/plain"}, {"x", "1"}};
  const Pairs without_type = {{"x", "1"}};
  EXPECT_EQ(request.headers.entries(), c.body_kept ? with_type : without_type);
}

// 301 and 302 turn POST into GET but leave PUT and HEAD alone. 303 turns the methods here into
// GET, except HEAD, and drops the body in each row. 307 and 308 change nothing. The test name
// joins method and status, as in `POST301`, so a pair may appear just once.
INSTANTIATE_TEST_SUITE_P(
    Methods, RedirectMethodTest,
    ::testing::Values(MethodCase{"POST", 301, "GET", false}, MethodCase{"POST", 302, "GET", false},
                      MethodCase{"POST", 303, "GET", false}, MethodCase{"POST", 307, "POST", true},
                      MethodCase{"POST", 308, "POST", true}, MethodCase{"PUT", 301, "PUT", true},
                      MethodCase{"PUT", 302, "PUT", true}, MethodCase{"PUT", 303, "GET", false},
                      MethodCase{"DELETE", 303, "GET", false}, MethodCase{"GET", 303, "GET", false},
                      MethodCase{"HEAD", 303, "HEAD", false}, MethodCase{"HEAD", 301, "HEAD", true}),
    [](const auto& info) { return info.param.method + std::to_string(info.param.status); });

}  // namespace
}  // namespace zarvi::web_access
