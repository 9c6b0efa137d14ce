// The link finder of site_fetch: one forgiving pass over a page's text that collects the
// addresses of its stylesheets and of its icon and preview images. It looks only at `link` and
// `meta` tags, wherever they stand (comments and scripts get no special treatment), bounds its
// work on hostile pages by a tag count and a per-tag byte count, and never fails.
#pragma once

#include <string_view>
#include <vector>

#include "base/url.h"

namespace zarvi::web_access {

struct PageLinks {
  std::vector<base::Url> stylesheets;
  // Touch icons and og:image previews first (document order), then the plain icons.
  std::vector<base::Url> images;
};

// `text` is the page decoded as UTF-8; `page` is its address after redirects, against which the
// links resolve. No address repeats within a list, and each passes site_fetch_asset_allowed.
[[nodiscard]] PageLinks site_fetch_scan_head(std::string_view text, const base::Url& page);

}  // namespace zarvi::web_access
