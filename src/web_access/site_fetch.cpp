/*
 * Fetches a page, follows its redirects by hand, scans its head for links, then fetches the linked
 * stylesheets and images and returns everything as JSON. Two clients are used: the page's client
 * follows no redirect itself, so the same-site rule sees each one, while the asset client follows
 * a few on its own. Page failures end the call; asset failures only shorten the lists. One
 * deadline, set before the page is requested, decides whether further assets are started.
 */
#include "web_access/site_fetch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"
#include "web_access/head_scan.h"
#include "web_access/site_fetch_address.h"
#include "web_access/site_fetch_client.h"
#include "web_access/site_fetch_result.h"

namespace zarvi::web_access {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDefaultTimeLimitMs = 15'000;
constexpr std::uint64_t kShortestTimeLimitMs = 1'000;
constexpr std::uint64_t kLongestTimeLimitMs = 60'000;
// Counts requests, not redirects: the first one plus five followed redirects.
constexpr int kMostPageRequests = 6;
constexpr std::uint64_t kPageLimit = 8'388'608;
constexpr std::size_t kMostStylesheets = 20;
constexpr std::uint64_t kAllStylesheetsLimit = 4'194'304;
constexpr std::uint64_t kOneAssetLimit = 2'097'152;
constexpr std::size_t kMostImages = 10;
constexpr int kAssetRedirects = 3;

struct Page {
  base::Url address;  // after redirects
  std::string body;
};

// The page and its redirects: every 3xx comes back here and is followed only within the site.
Result<Page> fetch_page(const SiteFetchClient& client, base::Url current) {
  for (int hop = 0; hop < kMostPageRequests; ++hop) {
    auto response = client.send(current, kPageLimit);
    if (!response) {
      SiteSendFailure failure = std::move(response).error();
      // A failure while reading the body already has a full sentence or the client's text; only
      // failures without a response get the host put in front.
      if (failure.stage == SiteSendFailure::Stage::Body) return fail(std::move(failure.message));
      return fail("Could not reach " + site_fetch_host_label(current) + ": " + failure.message);
    }
    const std::uint16_t status = response->status;
    if (status >= 200 && status <= 299) return Page{.address = std::move(current), .body = std::move(response->body)};
    if (status < 300 || status > 399) {
      return fail(site_fetch_host_label(current) + " answered HTTP " + std::to_string(status) + ".");
    }

    const std::string* location = site_fetch_location(response->headers);
    if (location == nullptr) return fail("The site redirected without saying where.");
    // Resolved against the address that sent the redirect, so a relative Location such as "/home"
    // works at every hop.
    auto target = base::parse_url(*location, &current);
    if (!target) return fail("The site redirected to an address this cannot read.");
    if (!site_fetch_is_http_url(*target)) return fail("The site redirected outside http and https.");
    if (!site_fetch_same_site(current, *target)) {
      return fail(site_fetch_redirect_refusal(current, *target));
    }
    // Stands after the target checks, so a sixth redirect that leaves the site is still reported
    // as leaving it, not as one too many.
    if (hop == kMostPageRequests - 1) break;
    current = std::move(*target);
  }
  return fail("The site redirected too many times.");
}

std::vector<std::string> fetch_stylesheets(const SiteFetchClient& client, const std::vector<base::Url>& addresses,
                                           Clock::time_point deadline) {
  std::vector<std::string> texts;
  std::uint64_t total = 0;
  // The index also advances past sheets that fail, so at most the first 20 addresses are tried and
  // later ones do not take their place.
  for (std::size_t i = 0; i < std::min(addresses.size(), kMostStylesheets); ++i) {
    if (Clock::now() >= deadline || total >= kAllStylesheetsLimit) break;
    // The check above keeps this subtraction above zero. After 3,145,728 bytes, the next sheet may
    // have 1,048,576 instead of the full 2,097,152.
    const std::uint64_t limit = std::min(kOneAssetLimit, kAllStylesheetsLimit - total);
    auto sheet = client.get(addresses[i], limit);
    if (!sheet) continue;
    // Counts the bytes received, before decoding can change their length.
    total += sheet->body.size();
    texts.push_back(base::utf8_lossy(sheet->body));
  }
  return texts;
}

std::vector<SiteAsset> fetch_images(const SiteFetchClient& client, const std::vector<base::Url>& addresses,
                                    Clock::time_point deadline) {
  std::vector<SiteAsset> assets;
  for (std::size_t i = 0; i < std::min(addresses.size(), kMostImages); ++i) {
    // Checked only between images: one already started may run on past the deadline, up to its own
    // time limit.
    if (Clock::now() >= deadline) break;
    auto image = client.get(addresses[i], kOneAssetLimit);
    if (!image) continue;
    assets.push_back(SiteAsset{.url = addresses[i].href(),
                               .mime = std::move(image->mime),
                               .data = base::base64_encode(std::string_view(image->body))});
  }
  return assets;
}

}  // namespace

// A given 0 becomes 1 s, not "no limit", and 90,000 becomes 60 s.
std::chrono::milliseconds site_fetch_time_limit(std::optional<std::uint64_t> timeout_ms) {
  const std::uint64_t ms =
      timeout_ms ? std::clamp(*timeout_ms, kShortestTimeLimitMs, kLongestTimeLimitMs) : kDefaultTimeLimitMs;
  return std::chrono::milliseconds(ms);
}

Result<std::string> site_fetch(std::string url, std::optional<std::uint64_t> timeout_ms) {
  base::Url address = ZARVI_TRY(site_fetch_check_address(url));
  const std::chrono::milliseconds limit = site_fetch_time_limit(timeout_ms);
  // With the default of 15 s, assets may be started until 30 s after this point. A page slow
  // enough to use that up is still returned, just without assets.
  const Clock::time_point deadline = Clock::now() + 2 * limit;

  const SiteFetchClient page_client = ZARVI_TRY(SiteFetchClient::create(limit, RedirectPolicy{.most = 0}));
  Page page = ZARVI_TRY(fetch_page(page_client, std::move(address)));
  SiteFetchResult result{.html = base::utf8_lossy(page.body), .css_texts = {}, .assets = {},
                         .final_url = page.address.href()};
  page.body.clear();
  // Works on the decoded text and the address after redirects, which is also the one reported as
  // final.
  const PageLinks links = site_fetch_scan_head(result.html, page.address);

  const SiteFetchClient asset_client =
      ZARVI_TRY(SiteFetchClient::create(limit, RedirectPolicy{.most = kAssetRedirects}));
  result.css_texts = fetch_stylesheets(asset_client, links.stylesheets, deadline);
  result.assets = fetch_images(asset_client, links.images, deadline);
  return site_fetch_result_to_json(result);
}

}  // namespace zarvi::web_access
