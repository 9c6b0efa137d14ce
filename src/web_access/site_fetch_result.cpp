/*
 * Copies the fetch result into an ordered JSON object, so the fields are written in the order they
 * are set here.
 */
#include "web_access/site_fetch_result.h"

#include <nlohmann/json.hpp>

#include "base/json_write.h"

namespace zarvi::web_access {

std::string site_fetch_result_to_json(const SiteFetchResult& result) {
  // Created as an array explicitly: a default value would be written as null when there are no
  // assets.
  nlohmann::ordered_json assets = nlohmann::ordered_json::array();
  for (const SiteAsset& asset : result.assets) {
    assets.push_back(nlohmann::ordered_json{{"url", asset.url}, {"mime", asset.mime}, {"data", asset.data}});
  }
  nlohmann::ordered_json record;
  record["html"] = result.html;
  record["cssTexts"] = result.css_texts;
  record["assets"] = std::move(assets);
  record["finalUrl"] = result.final_url;
  return base::to_json_text(record);
}

}  // namespace zarvi::web_access
