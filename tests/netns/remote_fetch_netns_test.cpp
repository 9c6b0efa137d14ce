// remote_fetch against the servers of the test network: what the page is answered, and what
// reached the servers (requests.log), the private listeners (connections.log) and the stub DNS
// server (dns.log).
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netns/remote_fetch_netns_fixture.h"

namespace zarvi::web_access::testing {
namespace {

// Compares the whole answer as text, so key order and spacing count too. Header names come back in
// lower case and the two X-Two lines stay two entries in their order. X-High, whose value holds
// bytes above 0x7F, is missing from the expected headers while the others stay. The body "hi" is
// answered as the byte values 104 and 105.
TEST_F(RemoteFetchNetns, PublicHostAnswersTheExactRecord) {
  const std::string url = "https://public.test/status?code=200&header=" + q("X-Tab:\ta\tb") +
                          "&header=" + q("X-High: caf\xc3\xa9") + "&header=" + q("X-Two: 1") +
                          "&header=" + q("X-Two: 2") + "&body=hi";
  auto answer = remote_fetch(request("GET", url));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, R"({"status":200,"statusText":"OK","url":")" + url +
                         R"(","headers":[["x-tab","a\tb"],["x-two","1"],["x-two","2"],)"
                         R"(["content-length","2"],["connection","close"]],"body":[104,105]})");
  EXPECT_TRUE(connections_->new_lines().empty());
  EXPECT_TRUE(dns_->new_lines().empty()) << "public.test comes from the hosts file";
}

// The server is asked to send the reason "Whatever" each time, and none of the answers may show
// it. 299 has no text and must give an empty string; the default "?" makes an absent statusText
// fail there instead of passing as empty.
TEST_F(RemoteFetchNetns, StatusTextComesFromTheTableNotTheServer) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"404", "Not Found"}, {"299", ""}, {"203", "Non Authoritative Information"}, {"500", "Internal Server Error"}};
  for (const auto& [code, text] : cases) {
    const Json answer = fetch_json(request("GET", "https://public.test/status?code=" + code + "&reason=Whatever"));
    EXPECT_EQ(answer.value("statusText", "?"), text) << code;
  }
}

// One URL that must be refused, with the exact error message; name becomes the suffix of the
// test's name.
struct RefusedCase {
  const char* name;
  std::string url;
  std::string message;
};

class RemoteFetchRefused : public RemoteFetchNetns, public ::testing::WithParamInterface<RefusedCase> {};

// The error alone would not show when the refusal happened. The empty connections.log shows that
// no private listener was contacted first. The redirect cases do send a request to public.test,
// but that is logged in requests.log and so does not disturb this check.
TEST_P(RemoteFetchRefused, NeverConnects) {
  const RefusedCase& c = GetParam();
  auto answer = remote_fetch(request("GET", c.url));
  ASSERT_FALSE(answer) << *answer;
  EXPECT_EQ(answer.error(), c.message);
  EXPECT_TRUE(connections_->new_lines().empty());
}

// The first hop of these three is public and only the destination is private, so they pass only if
// the address check is repeated after a redirect. The inner URL is percent-encoded to keep it one
// value of the location parameter.
const std::string kToPrivateLiteral = "https://public.test/status?code=302&location=" + q("https://10.0.0.5/");
const std::string kToPrivateName = "https://public.test/status?code=307&location=" + q("https://private.test/");
const std::string kToV6Loopback = "https://public.test/status?code=301&location=" + q("https://[::1]/");

INSTANTIATE_TEST_SUITE_P(
    Targets, RemoteFetchRefused,
    ::testing::Values(RefusedCase{"PrivateV4Literal", "https://10.0.0.5/", kNotPublic},
                      RefusedCase{"LoopbackLiteral", "https://127.0.0.1/", kNotPublic},
                      RefusedCase{"MetadataLiteral", "https://169.254.169.254/latest", kNotPublic},
                      RefusedCase{"V6LoopbackLiteral", "https://[::1]/", kNotPublic},
                      RefusedCase{"V6UniqueLocalLiteral", "https://[fd00::5]/", kNotPublic},
                      RefusedCase{"V4MappedLoopback", "https://[::ffff:127.0.0.1]/", kNotPublic},
                      RefusedCase{"PrivateNameInHostsFile", "https://private-host.test/", kNotPublic},
                      RefusedCase{"PrivateNameInDns", "https://private.test/", kNotPublic},
                      RefusedCase{"V6PrivateNameInDns", "https://v6private.test/", kNotPublic},
                      RefusedCase{"NameWithPublicAndPrivateAddress", "https://rebind.test/", kNotPublic},
                      // IPv6 forms that carry 10.0.0.5, each with a counting listener of its own.
                      RefusedCase{"Nat64OfPrivateNameInDns", "https://nat64private.test/", kNotPublic},
                      RefusedCase{"Nat64OfPrivateLiteral", "https://[64:ff9b::a00:5]/", kNotPublic},
                      RefusedCase{"SixToFourOfPrivateLiteral", "https://[2002:a00:5::1]/", kNotPublic},
                      RefusedCase{"V4CompatibleOfPrivateLiteral", "https://[::a00:5]/", kNotPublic},
                      RefusedCase{"LocalUseNat64Literal", "https://[64:ff9b:1::a00:5]/", kNotPublic},
                      RefusedCase{"RedirectToPrivateLiteral", kToPrivateLiteral, kNotPublic},
                      RefusedCase{"RedirectToPrivateName", kToPrivateName, kNotPublic},
                      RefusedCase{"RedirectToV6Loopback", kToV6Loopback, kNotPublic},
                      RefusedCase{"UnknownName", "https://nowhere.test/", "The remote name could not be resolved."}),
    [](const auto& info) { return std::string(info.param.name); });

// Either address may be chosen, so the check accepts both. The SNI must still be the name,
// although the connection goes to one of its addresses.
TEST_F(RemoteFetchNetns, NameWithTwoPublicAddressesConnectsOnlyToThem) {
  const Json answer = fetch_json(request("GET", "https://twopublic.test/echo"));
  EXPECT_EQ(answer.value("status", 0), 200);
  const auto records = received();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_TRUE(records[0]["server"] == "198.20.0.10" || records[0]["server"] == "198.20.0.11") << records[0];
  EXPECT_EQ(records[0]["sni"], "twopublic.test");
  EXPECT_TRUE(connections_->new_lines().empty());
}

// chain?n=1 redirects once, so there are two hops, and two questions for each make four log lines.
// A further lookup by libcurl would add lines and break the count.
TEST_F(RemoteFetchNetns, EachHopLooksTheNameUpOnceAndLibcurlNever) {
  const Json answer = fetch_json(request("GET", "https://dns.test/chain?n=1"));
  EXPECT_EQ(answer.value("status", 0), 200);
  EXPECT_EQ(answer.value("url", ""), "https://dns.test/chain?n=0&code=302");
  auto queries = dns_->new_lines();
  ASSERT_EQ(queries.size(), 4U);
  // The A and AAAA questions of one lookup go out together, in either order.
  std::sort(queries.begin(), queries.begin() + 2);
  // Each pair is sorted by itself. Sorting all four lines together would give A, A, AAAA, AAAA and
  // lose the check that both questions were asked on each hop.
  std::sort(queries.begin() + 2, queries.end());
  EXPECT_EQ(queries, (std::vector<std::string>{"dns.test A", "dns.test AAAA", "dns.test A", "dns.test AAAA"}));
}

TEST_F(RemoteFetchNetns, AddressTargetsAnswerWithoutALookup) {
  // (the URL given, the url answered, the server reached)
  const std::vector<std::array<std::string, 3>> cases = {
      {"https://public6.test/echo", "https://public6.test/echo", "2a00:5a00::10"},
      {"https://[2a00:5a00::10]/echo", "https://[2a00:5a00::10]/echo", "2a00:5a00::10"},
      {"https://0xC614000A/echo", "https://198.20.0.10/echo", "198.20.0.10"},
      {"https://3323199499/echo", "https://198.20.0.11/echo", "198.20.0.11"},
  };
  for (const auto& [url, answered, server] : cases) {
    const Json answer = fetch_json(request("GET", url));
    EXPECT_EQ(answer.value("status", 0), 200) << url;
    EXPECT_EQ(answer.value("url", ""), answered);
  }
  // The fetches run one after another, so record i belongs to case i. The size check comes first
  // because the loop indexes both lists.
  const auto records = received();
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(records[i]["server"], cases[i][2]);
  EXPECT_TRUE(dns_->new_lines().empty());
}

// The requests go from n=5 down to n=0: six in all, five of them answered with a redirect. This is
// the longest chain that still succeeds; the next test goes one further.
TEST_F(RemoteFetchNetns, FollowsFiveRedirectsAndAnswersTheSixthRequest) {
  const Json answer = fetch_json(request("GET", "https://public.test/chain?n=5"));
  EXPECT_EQ(answer.value("status", 0), 200);
  EXPECT_EQ(answer.value("url", ""), "https://public.test/chain?n=0&code=302");
  EXPECT_EQ(received().size(), 6U);
}

// The sixth response is a redirect without a location. The expected message is the one for too
// many redirects, not the one for a missing destination, so the count has to be checked before the
// location is read.
TEST_F(RemoteFetchNetns, ASixthRedirectFailsEvenWithoutLocation) {
  // Five redirects whose locations nest the next one; the sixth response names no destination.
  std::string target = "/status?code=302";
  // Wraps from the inside out. Each pass encodes the whole previous target again, and the server
  // undoes one layer per hop, so every response reveals just the next target.
  for (int i = 0; i < 5; ++i) target = "/status?code=303&location=" + q(target);
  auto answer = remote_fetch(request("GET", "https://public.test" + target));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The remote service redirected too many times.");
  EXPECT_EQ(received().size(), 6U);
}

// An empty location is a valid relative reference to the current URL, query included, unlike a
// missing one, which is an error of its own. The same request therefore repeats until the redirect
// limit stops it: one first request and five followed ones make six.
TEST_F(RemoteFetchNetns, AnEmptyLocationSendsTheSameRequestAgain) {
  auto answer = remote_fetch(request("GET", "https://public.test/status?code=302&location="));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The remote service redirected too many times.");
  const auto records = received();
  ASSERT_EQ(records.size(), 6U);
  for (const Json& record : records) EXPECT_EQ(record["target"], "/status?code=302&location=");
}

struct LocationCase {
  const char* name;
  std::string query;   // the /status query
  std::string result;  // the answer's url, or the message
};

class RemoteFetchLocation : public RemoteFetchNetns, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(RemoteFetchLocation, FollowsOrRefusesTheDestination) {
  auto answer = remote_fetch(request("GET", "https://public.test/status?" + GetParam().query));
  // A followed redirect yields its final url and a refused one its message, so a single expected
  // string serves both outcomes.
  EXPECT_EQ(answer ? Json::parse(*answer).value("url", "") : answer.error(), GetParam().result);
}

// The %80 in HighByte is not encoded a second time, so the server decodes it and puts the raw byte
// 0x80 into the Location header. "echo" resolves against /status and becomes /echo. Credentials
// has a user name without a password, and that alone must be enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Locations, RemoteFetchLocation,
    ::testing::Values(
        LocationCase{"Missing", "code=302", "The remote service redirected without a valid destination."},
        LocationCase{"HighByte", "code=302&location=/%80", "The remote service redirected without a valid destination."},
        LocationCase{"Relative", "code=302&location=echo", "https://public.test/echo"},
        LocationCase{"OtherHost", "code=308&location=" + q("https://other.test/echo"), "https://other.test/echo"},
        LocationCase{"OtherScheme", "code=302&location=" + q("http://public.test/"), "Native remote requests require https."},
        LocationCase{"Credentials", "code=302&location=" + q("https://me@public.test/"),
                     "The remote address must not contain credentials."}),
    [](const auto& info) { return std::string(info.param.name); });

// What the second request must look like after the given method is answered with the given status.
// body_kept stands for the Content-Type header as well, since the two must be kept or dropped
// together.
struct RewriteCase {
  std::string method;
  int status;
  std::string next_method;
  bool body_kept;
};

class RemoteFetchRewrite : public RemoteFetchNetns, public ::testing::WithParamInterface<RewriteCase> {};

// Sends the seven bytes of "payload" and inspects the request that follows the redirect. When the
// method becomes GET, the body and its Content-Type must both go, while the unrelated X-Kept
// header has to survive in every case.
TEST_P(RemoteFetchRewrite, SendsTheNextHopWithTheRewrittenMethod) {
  const RewriteCase& c = GetParam();
  const std::string url = "https://public.test/status?code=" + std::to_string(c.status) + "&location=/echo";
  const Json answer = fetch_json(request(c.method, url, {{"Content-Type", "text/plain"}, {"X-Kept", "1"}},
                                         bytes_of("payload")));
  EXPECT_EQ(answer.value("status", 0), 200);
  const auto records = received();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0]["method"], c.method);
  EXPECT_EQ(records[0]["bodyLength"], 7);
  const Json& next = records[1];
  EXPECT_EQ(next["method"], c.next_method);
  EXPECT_EQ(next["target"], "/echo");
  EXPECT_EQ(next["bodyLength"], c.body_kept ? 7 : 0);
  bool has_type = false;
  bool has_kept = false;
  for (const Json& header : next["headers"]) {
    has_type |= header[0] == "content-type";
    has_kept |= header[0] == "x-kept";
  }
  EXPECT_EQ(has_type, c.body_kept);
  EXPECT_TRUE(has_kept);
}

// 301 and 302 turn only a POST into a GET, which is why PUT with 301 keeps its method and body.
// 303 rewrites PUT too, and 307 and 308 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Methods, RemoteFetchRewrite,
    ::testing::Values(RewriteCase{"POST", 302, "GET", false}, RewriteCase{"PUT", 303, "GET", false},
                      RewriteCase{"PUT", 301, "PUT", true}, RewriteCase{"POST", 307, "POST", true},
                      RewriteCase{"POST", 308, "POST", true}),
    [](const auto& info) { return info.param.method + std::to_string(info.param.status); });

// HEAD is the exception to the 303 rewrite: as a GET, the second request would bring back five
// bytes instead of an empty body. %3F and %3D keep "?n=5" inside the location value, and the
// server decodes it to /bytes?n=5.
TEST_F(RemoteFetchNetns, HeadAnswered303StaysHead) {
  const Json answer = fetch_json(request("HEAD", "https://public.test/status?code=303&location=/bytes%3Fn%3D5"));
  EXPECT_EQ(answer.value("status", 0), 200);
  EXPECT_EQ(answer["body"], Json::array());
  const auto records = received();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1]["method"], "HEAD");
  EXPECT_EQ(records[1]["target"], "/bytes?n=5");
}

// The announced 300,000,000 bytes exceed the limit of 268,435,456, so applying the length check to
// a HEAD answer would fail here. Waiting for the body would run into the 1,000 ms time limit.
TEST_F(RemoteFetchNetns, HeadDoesNotWaitForTheAnnouncedBody) {
  // A HEAD answer announces a length it never sends: there is no body to limit or wait for.
  const Json answer = fetch_json(request("HEAD", "https://public.test/bytes?n=300000000", {}, std::nullopt, 1000));
  EXPECT_EQ(answer.value("status", 0), 200);
  EXPECT_EQ(answer["body"], Json::array());
}

// The 300 response carries a location and must still be answered as it is, with its own body. Two
// logged requests for two fetches show that /echo was never asked for.
TEST_F(RemoteFetchNetns, StatusesOutsideTheFiveRedirectsAreResponses) {
  const Json not_modified = fetch_json(request("GET", "https://public.test/status?code=304"));
  EXPECT_EQ(not_modified.value("status", 0), 304);
  EXPECT_EQ(not_modified.value("statusText", ""), "Not Modified");
  const Json choices = fetch_json(request("GET", "https://public.test/status?code=300&location=/echo&body=pick"));
  EXPECT_EQ(choices.value("status", 0), 300);
  EXPECT_EQ(choices.value("statusText", ""), "Multiple Choices");
  EXPECT_EQ(body_text(choices), "pick");
  EXPECT_EQ(received().size(), 2U) << "neither was followed";
}

// The header names of a logged request with their values, for the ones named.
Pairs logged_headers(const Json& record, const std::vector<std::string>& names) {
  Pairs found;
  for (const Json& header : record["headers"]) {
    const std::string name = header[0];
    // The comparison is exact, so callers pass names in lower case, as the given headers are
    // logged. Repeated headers stay separate entries in log order, which lets a test see both
    // cookies.
    if (std::find(names.begin(), names.end(), name) != names.end()) found.emplace_back(name, header[1]);
  }
  return found;
}

// Builds the chain from its last hop backwards, encoding each URL into the location of the one
// before. Both Cookie headers must survive the redirect within the origin and disappear together
// at the first one that leaves it.
TEST_F(RemoteFetchNetns, CredentialsAreDroppedWhenARedirectLeavesTheOrigin) {
  const std::vector<std::string> names = {"authorization", "cookie", "x-kept"};
  const Pairs given = {{"Authorization", "Bearer t"}, {"Cookie", "a=1"}, {"Cookie", "b=2"}, {"X-Kept", "k"}};
  const Pairs all = {{"authorization", "Bearer t"}, {"cookie", "a=1"}, {"cookie", "b=2"}, {"x-kept", "k"}};
  // public.test → public.test (same origin) → other.test → public.test → public.test/echo
  const std::string back = "https://public.test/status?code=302&location=/echo";
  const std::string away = "https://other.test/status?code=302&location=" + q(back);
  const std::string same = "/status?code=307&location=" + q(away);
  const std::string start = "https://public.test/status?code=307&location=" + q(same);
  const Json answer = fetch_json(request("GET", start, given));
  EXPECT_EQ(answer.value("url", ""), "https://public.test/echo");
  const auto records = received();
  ASSERT_EQ(records.size(), 5U);
  EXPECT_EQ(logged_headers(records[0], names), all);
  EXPECT_EQ(logged_headers(records[1], names), all) << "same origin";
  EXPECT_EQ(records[2]["server"], "198.20.0.11");
  // Record 2 is the request to other.test; 3 and 4 go to public.test again. The dropped headers
  // must not come back there, so removal is final for the rest of the chain.
  for (std::size_t i = 2; i < records.size(); ++i) {
    EXPECT_EQ(logged_headers(records[i], names), (Pairs{{"x-kept", "k"}})) << i;
  }
}

// Scheme and host stay the same and only the port changes, from the default 443 to 8443. That
// already makes another origin, so a comparison of host names alone would leak the credentials.
TEST_F(RemoteFetchNetns, CredentialsAreDroppedForAnotherPortOfTheSameHost) {
  const Pairs given = {{"Authorization", "Bearer t"}, {"Cookie", "a=1"}, {"X-Kept", "k"}};
  const std::string start = "https://public.test/status?code=302&location=" + q("https://public.test:8443/echo");
  const Json answer = fetch_json(request("GET", start, given));
  EXPECT_EQ(answer.value("url", ""), "https://public.test:8443/echo");
  const auto records = received();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1]["port"], 8443);
  EXPECT_EQ(logged_headers(records[1], {"authorization", "cookie", "x-kept"}), (Pairs{{"x-kept", "k"}}));
}

// Compares complete header lists, so one default header from libcurl, such as Accept, breaks the
// equality. The letter case shows the source: headers given by the caller arrive in lower case,
// while the added Host, User-Agent and Content-Length are capitalised. Headers with an empty value
// must be sent too, although libcurl drops a plain "Name:" line.
TEST_F(RemoteFetchNetns, LibcurlAddsNothingOfItsOwn) {
  const Json get = fetch_json(request("GET", "https://public.test/echo", {{"X-Empty", ""}, {"X-High", "caf\xc3\xa9"}}));
  EXPECT_EQ(get.value("status", 0), 200);
  // Above curl's threshold for Expect: 100-continue.
  const std::vector<std::uint8_t> large(2 << 20, 'x');
  const Json post = fetch_json(request("POST", "https://public.test/echo", {}, large));
  EXPECT_EQ(post.value("status", 0), 200);
  const Json given = fetch_json(
      request("PUT", "https://public.test/echo", {{"Accept", "text/html"}, {"User-Agent", "mine"}, {"Expect", ""}},
              bytes_of("x")));
  EXPECT_EQ(given.value("status", 0), 200);

  const auto records = received();
  ASSERT_EQ(records.size(), 3U);
  // Sorting makes the comparison independent of the order on the wire. It goes by byte value, so
  // capitalised names come before lower-case ones and "Host" stands before "accept" in the
  // expected lists.
  auto sorted_headers = [](const Json& record) {
    Pairs pairs;
    for (const Json& header : record["headers"]) pairs.emplace_back(header[0], header[1]);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  EXPECT_EQ(sorted_headers(records[0]),
            (Pairs{{"Host", "public.test"}, {"User-Agent", kUserAgent}, {"x-empty", ""}, {"x-high", "caf\xc3\xa9"}}));
  EXPECT_EQ(sorted_headers(records[1]),
            (Pairs{{"Content-Length", std::to_string(large.size())}, {"Host", "public.test"}, {"User-Agent", kUserAgent}}));
  EXPECT_EQ(records[1]["bodyLength"], large.size());
  // The caller's user-agent replaces the default one instead of joining it, and the empty expect
  // is passed on as given.
  EXPECT_EQ(sorted_headers(records[2]), (Pairs{{"Content-Length", "1"},
                                               {"Host", "public.test"},
                                               {"accept", "text/html"},
                                               {"expect", ""},
                                               {"user-agent", "mine"}}));
}

// No body and a body of zero bytes must look the same to the server: not even a Content-Length of
// 0 is sent. The name is compared in its capitalised form, the one it has when it is added during
// sending.
TEST_F(RemoteFetchNetns, EmptyBodiesAreNotSent) {
  for (const auto& body : {std::optional<std::vector<std::uint8_t>>(), std::optional(std::vector<std::uint8_t>())}) {
    EXPECT_EQ(fetch_json(request("POST", "https://public.test/echo", {}, body)).value("status", 0), 200);
  }
  for (const Json& record : received()) {
    EXPECT_EQ(record["bodyLength"], 0);
    for (const Json& header : record["headers"]) EXPECT_NE(header[0], "Content-Length") << record;
  }
}

// A GET on public.test that must fail with exactly this message. Without a timeout_ms the request
// leaves the time limit unset, which is not the same as 0.
struct FailureCase {
  const char* name;
  std::string target;
  std::optional<std::uint64_t> timeout_ms;
  std::string message;
};

class RemoteFetchFailure : public RemoteFetchNetns, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RemoteFetchFailure, AnswersTheSentence) {
  const FailureCase& c = GetParam();
  auto answer = remote_fetch(request("GET", "https://public.test" + c.target, {}, std::nullopt, c.timeout_ms));
  // The message is evaluated only when the assertion fails, that is when there is an answer to
  // dereference. The cut at 200 characters keeps a large body out of the test output.
  ASSERT_FALSE(answer) << answer->substr(0, 200);
  EXPECT_EQ(answer.error(), c.message);
}

// The first two cases differ by one byte of announced length, 268,435,457 against 268,435,456, and
// both send only 16. The message tells how far the fetch came: a timeout before the head counts as
// not reached, one during the body as an unexpected end. With a limit of 0 the 4,000 ms stall must
// still fail, so 0 does not mean unlimited.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RemoteFetchFailure,
    ::testing::Values(
        // The announced length is refused before any read: reading would end unexpectedly.
        FailureCase{"AnnouncedOverLimit", "/announce?length=268435457&send=16", std::nullopt,
                    "The remote response is larger than Zarvi will read."},
        FailureCase{"AnnouncedAtLimitIsRead", "/announce?length=268435456&send=16", std::nullopt,
                    "The remote response ended unexpectedly."},
        FailureCase{"DroppedBody", "/drop-body", std::nullopt, "The remote response ended unexpectedly."},
        FailureCase{"HeadTooLate", "/stall-head?ms=4000", 1000, "The remote service could not be reached."},
        FailureCase{"BodyTooLate", "/stall-body?ms=4000", 1000, "The remote response ended unexpectedly."},
        FailureCase{"ZeroTimeLimitIsOneSecond", "/stall-head?ms=4000", 0, "The remote service could not be reached."}),
    [](const auto& info) { return std::string(info.param.name); });

// A head of more than 1,000 header lines is refused as it arrives, a flood of them at once.
INSTANTIATE_TEST_SUITE_P(
    Heads, RemoteFetchFailure,
    ::testing::Values(FailureCase{"OneLineOverTheLimit", "/many-headers?n=1001", std::nullopt,
                                  "The remote service could not be reached."},
                      FailureCase{"AHundredThousandLines", "/many-headers?n=100000", std::nullopt,
                                  "The remote service could not be reached."}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the 1,001-line case, exactly at the limit. The content-length line counts as
// one of the thousand, which leaves 999 others, so index 999 is the last entry. The empty values
// must be kept, not skipped or merged.
TEST_F(RemoteFetchNetns, AHeadOfAThousandHeaderLinesIsAnswered) {
  const Json answer = fetch_json(request("GET", "https://public.test/many-headers?n=1000"));
  EXPECT_EQ(answer.value("status", 0), 200);
  ASSERT_EQ(answer.at("headers").size(), 1'000U);
  EXPECT_EQ(answer["headers"][0], Json::array({"content-length", "0"}));
  EXPECT_EQ(answer["headers"][999], Json::array({"a", ""}));
}

// The stall of 1,500 ms is longer than the one-second limit used in the failing cases, so this
// passes only if the caller's 10,000 ms really applies. All ten digits must arrive, including what
// follows the pause.
TEST_F(RemoteFetchNetns, ATimeLimitAboveTheStallIsKept) {
  const Json answer = fetch_json(request("GET", "https://public.test/stall-body?ms=1500", {}, std::nullopt, 10'000));
  EXPECT_EQ(body_text(answer), "0123456789");
}

// The body is one byte over 268,435,456. The empty request log shows that the size is checked
// before anything is sent, and the message differs from the one for a response that is too large.
TEST_F(RemoteFetchNetns, OversizedRequestBodyIsNeverSent) {
  auto answer = remote_fetch(request("POST", "https://public.test/echo", {},
                                     std::vector<std::uint8_t>(268'435'457)));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The request body is larger than Zarvi will send.");
  EXPECT_TRUE(received().empty());
}

}  // namespace
}  // namespace zarvi::web_access::testing
