// The parts of site_fetch that need no network: the time limit, the mime text of an asset and
// the exact JSON of the answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/http/header_map.h"
#include "web_access/site_fetch.h"
#include "web_access/site_fetch_client.h"
#include "web_access/site_fetch_result.h"

namespace zarvi::web_access {
namespace {

TEST(SiteFetchTimeLimit, DefaultsAndClamps) {
  const std::pair<std::optional<std::uint64_t>, long> cases[] = {
      {std::nullopt, 15'000}, {0, 1'000}, {999, 1'000}, {1'000, 1'000}, {1'001, 1'001},
      {60'000, 60'000}, {120'000, 60'000}, {UINT64_MAX, 60'000}};
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(site_fetch_time_limit(given).count(), expected) << given.value_or(0);
  }
}

TEST(SiteFetchMime, TypeBeforeTheFirstSemicolon) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ""},
      {"image/png", "image/png"},
      {" Image/SVG+xml ; charset=UTF-8", "image/svg+xml"},
      {"\ttext/HTML\t", "text/html"},
      {"", ""},
      {";x", ""},
      {"image/png\x01", ""},
      {"image/p\xc3\xa9ng", ""},
  };
  for (const auto& [header, mime] : cases) {
    platform::http::HeaderMap headers;
    if (header) headers.append("Content-Type", *header);
    EXPECT_EQ(site_fetch_mime(headers), mime) << header.value_or("(none)");
  }
}

TEST(SiteFetchMime, FirstValueCounts) {
  platform::http::HeaderMap headers;
  headers.append("content-type", "text/css");
  headers.append("content-type", "image/png");
  EXPECT_EQ(site_fetch_mime(headers), "text/css");
}

TEST(SiteFetchResultJson, KeysInOrderAndCompact) {
  const SiteFetchResult result{
      .html = "<p class=\"x\">caf\xc3\xa9\n</p>",
      .css_texts = {"a{}", "b\t{}"},
      .assets = {{.url = "https://site.test/i.png", .mime = "image/png", .data = "AAEC"},
                 {.url = "https://site.test/j", .mime = "", .data = ""}},
      .final_url = "https://site.test/",
  };
  EXPECT_EQ(site_fetch_result_to_json(result),
            R"({"html":"<p class=\"x\">caf)"
            "\xc3\xa9"
            R"(\n</p>","cssTexts":["a{}","b\t{}"],"assets":[{"url":"https://site.test/i.png","mime":"image/png",)"
            R"("data":"AAEC"},{"url":"https://site.test/j","mime":"","data":""}],"finalUrl":"https://site.test/"})");
  EXPECT_EQ(site_fetch_result_to_json(SiteFetchResult{.html = "", .css_texts = {}, .assets = {}, .final_url = "x"}),
            R"({"html":"","cssTexts":[],"assets":[],"finalUrl":"x"})");
}

TEST(SiteFetchAnswer, AddressFailuresComeBeforeAnyRequest) {
  // No network is needed: every one of these ends at the address check.
  EXPECT_EQ(site_fetch("   ", std::nullopt).error(), "No address to read.");
  EXPECT_EQ(site_fetch("ftp://site.test/", 1'000).error(), "Only http and https addresses can be read.");
}

}  // namespace
}  // namespace zarvi::web_access
