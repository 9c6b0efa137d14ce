// The redirect rules of remote_fetch: which statuses are followed, and what the next hop sends
// after one (new address, credentials dropped when the origin changes, method rewrites).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "platform/http/header_map.h"

namespace zarvi::web_access {

// What one hop sends; a redirect turns it into the next hop's request.
struct HopRequest {
  base::Url address;
  std::string method;
  platform::http::HeaderMap headers;
  std::vector<std::uint8_t> body;  // empty: none is sent
};

// 301, 302, 303, 307 and 308. Every other status, 300 and 304 included, is a final response:
// they do not ask the client to go somewhere else on its own.
[[nodiscard]] bool is_followed_redirect(std::uint16_t status) noexcept;

// Turns `request` into the request of the next hop for a redirect `status` whose response carried
// `response_headers`, or answers the sentence that ends the call.
[[nodiscard]] Result<void> follow_redirect(HopRequest& request, std::uint16_t status,
                                           const platform::http::HeaderMap& response_headers);

}  // namespace zarvi::web_access
