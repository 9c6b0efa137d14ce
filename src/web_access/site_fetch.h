// site_fetch: one web page for the brand scan, with up to 20 of its stylesheets and up to 10 of
// its icon and preview images. http and https, the HTTP client's own name resolution; guarded by
// the address check, a same-site rule for the page's redirects (at most five), byte limits on
// every body, a time limit per request and a deadline for the asset phase. A failed asset is left
// out; only the page's own failures end the call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace zarvi::web_access {

// `timeout_ms` absent gives 15 s; a given value is clamped to 1 to 60 s.
[[nodiscard]] std::chrono::milliseconds site_fetch_time_limit(std::optional<std::uint64_t> timeout_ms);

// Blocks for the whole fetch: run it on the blocking pool. Answers the JSON text of
// SiteFetchResult, or the sentence the page is shown.
[[nodiscard]] Result<std::string> site_fetch(std::string url, std::optional<std::uint64_t> timeout_ms);

}  // namespace zarvi::web_access
