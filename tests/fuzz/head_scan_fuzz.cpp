// Fuzzes the head scan of site_fetch: the first byte picks the page address, the rest is the page
// (decoded as site_fetch decodes it). Whatever the page, the scan ends, and its lists hold no
// repeats and only addresses the page may have requested.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "base/utf8.h"
#include "fuzz_check.h"
#include "web_access/head_scan.h"
#include "web_access/head_scan_attribute.h"
#include "web_access/site_fetch_address.h"

namespace {

constexpr std::string_view kPages[] = {
    "https://site.test/dir/page?q#f", "http://site.test/", "http://[2a00:5a00::10]:8080/a/b", "https://www.site.test",
};

void check_list(const std::vector<zarvi::base::Url>& list, const zarvi::base::Url& page) {
  std::set<std::string> seen;
  for (const zarvi::base::Url& url : list) {
    ZARVI_FUZZ_CHECK(seen.insert(url.href()).second);
    ZARVI_FUZZ_CHECK(zarvi::web_access::site_fetch_asset_allowed(page, url));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto page = zarvi::base::parse_url(kPages[data[0] % std::size(kPages)]);
  ZARVI_FUZZ_CHECK(page.has_value());
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = zarvi::base::utf8_lossy(bytes);

  const zarvi::web_access::PageLinks links = zarvi::web_access::site_fetch_scan_head(text, *page);
  check_list(links.stylesheets, *page);
  check_list(links.images, *page);

  // The attribute reader on the raw bytes as one tag's attribute text.
  for (std::string_view name : {"href", "rel", "content"}) {
    if (auto value = zarvi::web_access::site_fetch_attr_value(bytes, name)) ZARVI_FUZZ_CHECK(value->size() <= bytes.size());
  }
  return 0;
}
