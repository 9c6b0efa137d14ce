// The address rules of site_fetch: the page address check, the same-site rule for redirects,
// site keys and the asset filter, each as a table.
#include <gtest/gtest.h>

#include <string>

#include "web_access/site_fetch_address.h"

namespace zarvi::web_access {
namespace {

base::Url url(const std::string& text) {
  auto parsed = base::parse_url(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(base::Url{});
}

constexpr const char* kCredentials = "That address carries a username and password. Take them out and try again.";

TEST(SiteFetchCheckAddress, AnswersTheParsedAddressOrTheSentence) {
  struct Case {
    std::string text;
    std::string answer;  // the href, or the message
  };
  const std::string host = "http://site.test/";
  const Case cases[] = {
      {"  https://Site.TEST:443  \n", "https://site.test/"},
      {"\xe3\x80\x80http://site.test/a\xe2\x80\x83", "http://site.test/a"},
      {"", "No address to read."},
      {" \t\xe3\x80\x80", "No address to read."},
      {host + std::string(2048 - host.size(), 'a'), host + std::string(2048 - host.size(), 'a')},
      {host + std::string(2049 - host.size(), 'a'), "That address is too long to read."},
      {host + std::string(2047 - host.size(), 'a') + "\xc3\xa9", "That address is too long to read."},
      {"/relative", "That is not an address this can read."},
      {"http://", "That is not an address this can read."},
      {"http://site.test:65536/", "That is not an address this can read."},
      {"ftp://site.test/", "Only http and https addresses can be read."},
      {"mailto:a@site.test", "Only http and https addresses can be read."},
      {"http://user@site.test/", kCredentials},
      {"http://:secret@site.test/", kCredentials},
      {"http://user:secret@site.test/", kCredentials},
      {"http://@site.test/", "http://site.test/"},
      {"http://:@site.test/", "http://site.test/"},
  };
  for (const Case& c : cases) {
    const auto checked = site_fetch_check_address(c.text);
    EXPECT_EQ(checked ? checked->href() : checked.error(), c.answer) << c.text;
  }
}

TEST(SiteFetchSameSite, FollowsOnlyWithinTheSite) {
  struct Case {
    const char* from;
    const char* to;
    bool followed;
  };
  const Case cases[] = {
      {"https://site.test/", "https://site.test/b", true},
      {"https://site.test/", "https://www.site.test/", true},
      {"https://WWW.site.test/", "https://site.test/", true},
      {"https://site.test/", "https://sub.site.test/", false},
      {"https://site.test/", "https://other.test/", false},
      {"http://site.test/", "https://site.test/", true},
      {"http://site.test/", "https://www.site.test/", true},
      {"https://site.test/", "http://site.test/", false},
      {"https://site.test/", "https://site.test:8443/", false},
      {"https://site.test:8443/", "https://site.test:8443/x", true},
      {"http://site.test/", "http://site.test:80/", true},
      {"http://site.test:8080/", "https://site.test:8080/", true},
      {"http://site.test:8080/", "https://site.test/", false},
      {"http://site.test/", "https://site.test:8443/", false},
      {"http://site.test:443/", "https://site.test/", false},
      {"http://[2a00:5a00::10]/", "https://[2a00:5a00::10]/", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_fetch_same_site(url(c.from), url(c.to)), c.followed) << c.from << " -> " << c.to;
  }
}

TEST(SiteFetchRedirectRefusal, NamesThePortsWhereTheHostsAreTheSame) {
  struct Case {
    const char* from;
    const char* to;
    const char* sides;  // "{to}, which is not {from}"
  };
  const Case cases[] = {
      {"https://site.test/", "https://other.test/", "other.test, which is not site.test"},
      {"https://site.test:8443/", "https://sub.site.test/", "sub.site.test, which is not site.test"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", "127.0.0.1:8081, which is not 127.0.0.1:8080"},
      {"https://site.test/", "https://site.test:8443/", "site.test:8443, which is not site.test:443"},
      {"http://site.test:8080/", "https://site.test/", "site.test:443, which is not site.test:8080"},
      {"https://site.test/", "http://site.test/", "site.test:80, which is not site.test:443"},
      {"http://[2a00:5a00::10]:8080/", "http://[2a00:5a00::10]/",
       "[2a00:5a00::10]:80, which is not [2a00:5a00::10]:8080"},
      // Host and port alike: only the scheme tells the two apart.
      {"https://site.test:8080/", "http://site.test:8080/",
       "http://site.test:8080, which is not https://site.test:8080"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_fetch_redirect_refusal(url(c.from), url(c.to)),
              std::string("The site redirected to ") + c.sides + ". Nothing was read.")
        << c.from << " -> " << c.to;
  }
}

TEST(SiteFetchSiteKey, DropsALeadingWwwDot) {
  EXPECT_EQ(site_fetch_site_key(url("https://WWW.Site.Test/")), "site.test");
  EXPECT_EQ(site_fetch_site_key(url("https://site.test/")), "site.test");
  EXPECT_EQ(site_fetch_site_key(url("https://www./")), "");
  EXPECT_EQ(site_fetch_site_key(url("https://wwwsite.test/")), "wwwsite.test");
  EXPECT_EQ(site_fetch_site_key(url("https://www2.site.test/")), "www2.site.test");
  EXPECT_EQ(site_fetch_site_key(url("https://[::1]/")), "[::1]");
  EXPECT_EQ(site_fetch_site_key(url("mailto:x@y")), "");
}

TEST(SiteFetchAssetAllowed, HttpOrHttpsAndNoDowngrade) {
  const base::Url https_page = url("https://site.test/");
  const base::Url http_page = url("http://site.test/");
  EXPECT_TRUE(site_fetch_asset_allowed(https_page, url("https://cdn.test/a.png")));
  EXPECT_FALSE(site_fetch_asset_allowed(https_page, url("http://site.test/a.png")));
  EXPECT_TRUE(site_fetch_asset_allowed(http_page, url("http://site.test/a.png")));
  EXPECT_TRUE(site_fetch_asset_allowed(http_page, url("https://site.test/a.png")));
  EXPECT_FALSE(site_fetch_asset_allowed(http_page, url("data:image/png;base64,AA")));
  EXPECT_FALSE(site_fetch_asset_allowed(http_page, url("ftp://site.test/a.png")));
}

}  // namespace
}  // namespace zarvi::web_access
