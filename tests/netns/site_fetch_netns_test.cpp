// site_fetch against the servers of the test network (site.test, www.site.test and sub.site.test
// on one server, over http and https): the exact answer, the page's redirects within and across
// sites, every byte and count limit, the time limit and the deadline of the asset phase, and what
// reached the servers (requests.log).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netns/remote_fetch_netns_fixture.h"
#include "web_access/site_fetch.h"

namespace zarvi::web_access::testing {
namespace {

// The exact refusal text for a page over the size limit. PageBodyLimit compares whole strings with
// it, so a change of wording in site_fetch must be made here too.
constexpr const char* kTooLarge = "That response is larger than this will read.";

// A page at site.test whose head links the given addresses: pairs of (css|icon|touch|og, address).
std::string links_page(const std::vector<std::pair<std::string, std::string>>& links,
                       const std::string& origin = "https://site.test") {
  // The query starts out open, and each link adds "kind=address&" in the order given, so the tests
  // decide the order of links in the page. Addresses carry '?' and '&' of their own, which is why
  // each one goes through q first. The pop_back removes the last '&', or the bare '?' when there
  // are no links.
  std::string url = origin + "/site/links?";
  for (const auto& [kind, address] : links) url += kind + "=" + q(address) + "&";
  url.pop_back();
  return url;
}

// Each test gets a fresh fixture, and so its own mark in the request log. The log is shared by all
// tests on these servers, so counts such as "the page and 20 stylesheets" hold only if nothing
// else sends requests while a test runs.
class SiteFetchNetns : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("ZARVI_NETNS_STATE");
    // A skip in SetUp also keeps the test body from running, so the bodies may dereference
    // requests_ without checking it. An empty variable counts as unset.
    if (state == nullptr || *state == '\0') GTEST_SKIP() << "runs inside the test network (netns_run.py)";
    // The mark has to be made before the first fetch of the test, because only lines logged after
    // it are returned as new.
    requests_.emplace(std::filesystem::path(state) / "requests.log");
  }

  // The targets the servers received since the test began, in order.
  [[nodiscard]] std::vector<std::string> targets() const {
    // Keeps only the path and query of each request. Host and scheme are lost, so tests that need
    // them read the log lines themselves.
    std::vector<std::string> out;
    for (const std::string& line : requests_->new_lines()) out.push_back(Json::parse(line).at("target"));
    return out;
  }

  // The parsed answer of a fetch that must succeed.
  static Json fetch_json(const std::string& url, std::optional<std::uint64_t> timeout_ms = std::nullopt) {
    auto answer = site_fetch(url, timeout_ms);
    if (!answer) {
      // The ASSERT macros need a function that returns void, so the failure is recorded by hand
      // and an empty object is returned. A later at() on that object throws and ends the test,
      // while value() gives its default.
      ADD_FAILURE() << url << ": " << answer.error();
      return Json::object();
    }
    return Json::parse(*answer);
  }

  // Optional because the path of the log is known only in SetUp. It stays empty when the test is
  // skipped.
  std::optional<LogMark> requests_;
};

TEST_F(SiteFetchNetns, AnswersTheExactRecord) {
  // The page is reached through a redirect from http to the www. host over https; its stylesheet
  // and icon are /status answers, written with &amp; in the page.
  const std::string html = "<html><head><link rel=stylesheet href='/status?code=200&amp;body=a{}'>"
                           "<link rel=icon href='/status?code=200&amp;header=Content-Type:%20Image/PNG;%20x=1&amp;body=PNG'>"
                           "</head>caf\xc3\xa9 \xff</html>";
  // The page address contains the whole page as its body parameter, so the expected finalUrl can
  // be built from the same string.
  const std::string page = "https://www.site.test/status?code=200&body=" + q(html);
  const std::string start = "http://site.test/status?code=301&location=" + q(page);
  // The spaces in front and the newline behind are deliberate: the address must still be accepted
  // as if they were not there.
  auto answer = site_fetch("  " + start + "\n", std::nullopt);
  ASSERT_TRUE(answer) << answer.error();
  // The html keeps its &amp; as written, while the asset's url has it decoded to &. The lone byte
  // 0xff is not valid UTF-8 and comes back as U+FFFD (ef bf bd), but the é before it is unchanged.
  // The content type "Image/PNG; x=1" is lowered and loses its parameter, and the three bytes
  // "PNG" become "UE5H" in base64.
  EXPECT_EQ(*answer,
            R"({"html":"<html><head><link rel=stylesheet href='/status?code=200&amp;body=a{}'>)"
            R"(<link rel=icon href='/status?code=200&amp;header=Content-Type:%20Image/PNG;%20x=1&amp;body=PNG'>)"
            "</head>caf\xc3\xa9 \xef\xbf\xbd</html>\","
            R"("cssTexts":["a{}"],)"
            R"("assets":[{"url":"https://www.site.test/status?code=200&header=Content-Type:%20Image/PNG;%20x=1&body=PNG",)"
            R"("mime":"image/png","data":"UE5H"}],)"
            R"("finalUrl":")" + page + R"("})");

  const std::vector<std::string> lines = requests_->new_lines();
  // Four requests: the redirect on http, the page on www, the stylesheet and the icon. This is an
  // ASSERT because lines[0] and lines[1] are indexed below.
  ASSERT_EQ(lines.size(), 4U);
  for (const std::string& line : lines) {
    // Every request is a GET with the host and the user agent, and nothing else of ours.
    const Json record = Json::parse(line);
    EXPECT_EQ(record.at("method"), "GET");
    // Exactly two headers, so an Accept or Cookie header added by the client would fail here.
    // Stopping at once also protects the two index accesses that follow.
    ASSERT_EQ(record.at("headers").size(), 2U) << line;
    EXPECT_EQ(record.at("headers")[0][0], "Host");
    EXPECT_EQ(record.at("headers")[1], Json::array({"User-Agent", "Mozilla/5.0 (compatible; Zarvi/1.0; +https://zarvi.tools)"}));
  }
  EXPECT_EQ(Json::parse(lines[0]).at("port"), 80);
  EXPECT_EQ(Json::parse(lines[1]).at("sni"), "www.site.test");
}

// The name becomes the last part of the test's name, so it must be unique within the list and made
// of letters and digits.
struct PageCase {
  const char* name;
  std::string url;
  std::string answer;  // finalUrl on success, else the message
};

class SiteFetchPage : public SiteFetchNetns, public ::testing::WithParamInterface<PageCase> {};

// One expected string serves both outcomes. If a fetch that should fail succeeds, its finalUrl is
// compared with the error message and the test still fails, and the other way round.
TEST_P(SiteFetchPage, FollowsOnlyWithinTheSite) {
  const PageCase& c = GetParam();
  // Five seconds is below the 8000 ms stall of the HeadTooLate case, so that case ends by the time
  // limit and not by an answer.
  auto answer = site_fetch(c.url, 5'000);
  if (answer) {
    EXPECT_EQ(Json::parse(*answer).at("finalUrl"), c.answer);
  } else {
    EXPECT_EQ(answer.error(), c.answer);
  }
}

std::string redirect(const std::string& from, const std::string& location, int code = 302) {
  return from + "/status?code=" + std::to_string(code) + "&location=" + q(location);
}

const std::string kSite = "https://site.test";
// The caller passes the host alone when the hosts differ, and host:port when only the port does.
// For example, https to http on one host is reported as "site.test:80" against "site.test:443".
std::string not_same_site(const std::string& target, const std::string& current) {
  return "The site redirected to " + target + ", which is not " + current + ". Nothing was read.";
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, SiteFetchPage,
    ::testing::Values(
        PageCase{"NoRedirect", "HTTPS://Site.Test:443/echo", "https://site.test/echo"},
        PageCase{"DefaultPortDropped", "http://Site.Test:80/echo", "http://site.test/echo"},
        PageCase{"HttpToHttps", redirect("http://site.test", "https://site.test/echo"), "https://site.test/echo"},
        PageCase{"ToWww", redirect(kSite, "https://www.site.test/echo", 301), "https://www.site.test/echo"},
        PageCase{"FromWww", redirect("https://www.site.test", "https://site.test/echo", 308), "https://site.test/echo"},
        PageCase{"Relative", redirect(kSite, "/echo?x", 303), "https://site.test/echo?x"},
        PageCase{"CredentialsInATargetAreFollowed", redirect(kSite, "https://u:p@site.test/echo", 307),
                 "https://u:p@site.test/echo"},
        PageCase{"LongTargetsAreFollowed", "https://site.test/site/long-redirect?n=2100",
                 "https://site.test/echo?" + std::string(2100, 'a')},
        PageCase{"FiveRedirects", "https://site.test/chain?n=5", "https://site.test/chain?n=0&code=302"},
        PageCase{"SixRedirects", "https://site.test/chain?n=6", "The site redirected too many times."},
        PageCase{"ToASubdomain", redirect(kSite, "https://sub.site.test/echo"), not_same_site("sub.site.test", "site.test")},
        PageCase{"ToAnotherSite", redirect(kSite, "https://other.test/echo"), not_same_site("other.test", "site.test")},
        PageCase{"DownToHttp", redirect(kSite, "http://site.test/echo"), not_same_site("site.test:80", "site.test:443")},
        PageCase{"ToAnotherPort", redirect(kSite, "https://site.test:8443/echo"), not_same_site("site.test:8443", "site.test:443")},
        PageCase{"NotModifiedWithoutLocation", "https://site.test/status?code=304",
                 "The site redirected without saying where."},
        PageCase{"LocationWithAHighByte", redirect(kSite, "/caf\xc3\xa9"), "The site redirected without saying where."},
        PageCase{"LocationThatDoesNotParse", redirect(kSite, "http://[bad/"),
                 "The site redirected to an address this cannot read."},
        PageCase{"LocationOutsideHttp", redirect(kSite, "ftp://site.test/"), "The site redirected outside http and https."},
        PageCase{"NotFound", "https://site.test/status?code=404", "site.test answered HTTP 404."},
        PageCase{"V6LiteralNotFound", "http://[2a00:5a00::10]/status?code=500", "[2a00:5a00::10] answered HTTP 500."},
        PageCase{"UnknownName", "https://nowhere.test/", "Could not reach nowhere.test: Couldn't resolve host name"},
        PageCase{"HeadTooLate", "https://site.test/stall-head?ms=8000", "Could not reach site.test: Timeout was reached"},
        PageCase{"BodyBrokenOff", "https://site.test/drop-body", "Transferred a partial file"},
        PageCase{"AThousandHeaderLines", "https://site.test/many-headers?n=1000",
                 "https://site.test/many-headers?n=1000"},
        PageCase{"OneHeaderLineTooMany", "https://site.test/many-headers?n=1001",
                 "Could not reach site.test: Response head has more than 1000 header lines"},
        PageCase{"AHundredThousandHeaderLines", "https://site.test/many-headers?n=100000",
                 "Could not reach site.test: Response head has more than 1000 header lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteFetchNetns, PageBodyLimit) {
  // 8388608 is 8 * 1024 * 1024, so a page of exactly 8 MiB is still read. One byte more must be
  // refused on each of the three routes below, with the same message.
  const Json exact = fetch_json("https://site.test/bytes?n=8388608");
  EXPECT_EQ(exact.value("finalUrl", ""), "https://site.test/bytes?n=8388608");
  for (const std::string url : {"https://site.test/bytes?n=8388609", "https://site.test/bytes?n=8388609&chunked=1",
                                "https://site.test/announce?length=8388609"}) {
    auto answer = site_fetch(url, std::nullopt);
    // Stops here on an unexpected success, since error() may not be read from an answer that holds
    // a value.
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), kTooLarge) << url;
  }
}

TEST_F(SiteFetchNetns, TimeLimitWhileReadingThePageIsTheClientsText) {
  auto answer = site_fetch("https://site.test/stall-body?ms=8000", 1'000);
  ASSERT_FALSE(answer);
  // No "Could not reach site.test:" in front, unlike the HeadTooLate case: here the time runs out
  // in the body, after the head has arrived.
  EXPECT_EQ(answer.error(), "Timeout was reached");
}

TEST_F(SiteFetchNetns, AtMostTwentyStylesheets) {
  std::vector<std::pair<std::string, std::string>> links;
  // Bodies are s0 to s20, so the text at index 19 must be s19, which also shows that page order is
  // kept.
  for (int i = 0; i < 21; ++i) links.emplace_back("css", "/status?code=200&body=s" + std::to_string(i));
  const Json answer = fetch_json(links_page(links));
  ASSERT_EQ(answer.at("cssTexts").size(), 20U);
  EXPECT_EQ(answer.at("cssTexts")[19], "s19");
  EXPECT_EQ(targets().size(), 21U) << "the page and 20 stylesheets";
}

TEST_F(SiteFetchNetns, StylesheetBytesStayWithinTheirLimits) {
  // 2 MiB + 2,000,000 read; the next 2 MiB exceeds what is left and is skipped; 100 bytes read;
  // the next brings the total to exactly 4 MiB; nothing after that is requested. A single sheet
  // over 2 MiB is skipped on its own.
  const Json answer = fetch_json(links_page({{"css", "/bytes?n=2097153"},
                                             {"css", "/bytes?n=2097152"},
                                             {"css", "/bytes?n=2000000"},
                                             {"css", "/bytes?n=2097152&again"},
                                             {"css", "/bytes?n=100"},
                                             {"css", "/bytes?n=97052"},
                                             {"css", "/bytes?n=1"}}));
  // The four texts are those of 2097152, 2000000, 100 and 97052 bytes. The first two leave 4194304
  // - 4097152 = 97152, and after the 100 bytes exactly 97052 remain.
  EXPECT_EQ(answer.at("cssTexts").size(), 4U);
  const std::vector<std::string> seen = targets();
  // The page and six stylesheets. The two skipped sheets were requested and count here, but the
  // seventh link was not, because no bytes were left.
  ASSERT_EQ(seen.size(), 7U);
  EXPECT_EQ(seen.back(), "/bytes?n=97052");
}

// The answer lists touch icons first, then the og image, then plain icons, although the page links
// its icons first. Four of the nine links give no asset: the 404, the chain of four redirects, the
// http address and the image one byte over 2 MiB.
TEST_F(SiteFetchNetns, ImagesInTheirOrderWithinTheirLimits) {
  const Json answer = fetch_json(links_page({
      {"icon", "/status?code=200&header=Content-Type:text/html&body=<p>"},
      {"icon", "/status?code=404&body=no"},
      {"icon", "/chain?n=3"},
      {"icon", "/chain?n=4"},
      {"icon", "http://site.test/down.png"},
      {"icon", "/bytes?n=2097153"},
      {"icon", "/status?code=200&body=x"},
      {"touch", "/status?code=200&body=touch"},
      {"og", "https://www.site.test/status?code=200&body=og"},
  }));
  const Json& assets = answer.at("assets");
  ASSERT_EQ(assets.size(), 5U) << assets.dump();
  EXPECT_EQ(assets[0], Json::parse(R"({"url":"https://site.test/status?code=200&body=touch","mime":"","data":"dG91Y2g="})"));
  EXPECT_EQ(assets[1].at("url"), "https://www.site.test/status?code=200&body=og");
  // An icon served as text/html is kept with that type, so the type does not decide whether an
  // asset is returned.
  EXPECT_EQ(assets[2].at("mime"), "text/html");
  EXPECT_EQ(assets[2].at("data"), "PHA+");
  EXPECT_EQ(assets[3].at("url"), "https://site.test/chain?n=3") << "the address requested, not the one redirected to";
  EXPECT_EQ(assets[3].at("mime"), "application/json");
  EXPECT_EQ(assets[4].at("data"), "eA==");
  for (const std::string& target : targets()) EXPECT_NE(target, "/down.png") << "no http asset from an https page";
}

TEST_F(SiteFetchNetns, AtMostTenImages) {
  std::vector<std::pair<std::string, std::string>> links;
  for (int i = 0; i < 11; ++i) links.emplace_back("icon", "/status?code=200&body=i" + std::to_string(i));
  // A twelfth link, past the limit like i10. The request count below shows that neither of the two
  // was fetched.
  links.emplace_back("icon", "/bytes?n=2097152");
  const Json answer = fetch_json(links_page(links));
  ASSERT_EQ(answer.at("assets").size(), 10U);
  EXPECT_EQ(targets().size(), 11U) << "the page and 10 images";
}

TEST_F(SiteFetchNetns, NoAssetRequestAfterTheDeadline) {
  // A time limit of 1 s gives a deadline 2 s after the start: three stylesheets that each run into
  // the time limit use it up, so nothing further is requested, and the answer is still a success.
  const Json answer = fetch_json(links_page({{"css", "/stall-head?ms=8000&n=1"},
                                             {"css", "/stall-head?ms=8000&n=2"},
                                             {"css", "/stall-head?ms=8000&n=3"},
                                             {"css", "/status?code=200&body=late"},
                                             {"icon", "/status?code=200&body=late-icon"}}),
                                 1'000);
  EXPECT_EQ(answer.at("cssTexts"), Json::array());
  EXPECT_EQ(answer.at("assets"), Json::array());
  const std::vector<std::string> seen = targets();
  // At least, not exactly: the second stall ends at about 2 s, right at the deadline, so the third
  // stylesheet may or may not still be requested. That gives three or four targets.
  ASSERT_GE(seen.size(), 3U) << "the page and at least two stalled stylesheets";
  // Starts at 1 because the first target is the page. A request for the late stylesheet or the
  // late icon would show up here.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(seen[i].starts_with("/stall-head")) << seen[i];
}

}  // namespace
}  // namespace zarvi::web_access::testing
