// The answer of site_fetch: the page's text, its stylesheets' texts, its icon and preview images
// as base64, and the page's address after redirects, written as compact JSON in field order.
#pragma once

#include <string>
#include <vector>

namespace zarvi::web_access {

struct SiteAsset {
  std::string url;   // as requested, before any redirect the asset client followed
  std::string mime;
  std::string data;  // standard base64 with padding
};

struct SiteFetchResult {
  std::string html;
  std::vector<std::string> css_texts;
  std::vector<SiteAsset> assets;
  std::string final_url;
};

// {"html":…,"cssTexts":[…],"assets":[{"url":…,"mime":…,"data":…}],"finalUrl":…}
[[nodiscard]] std::string site_fetch_result_to_json(const SiteFetchResult& result);

}  // namespace zarvi::web_access
