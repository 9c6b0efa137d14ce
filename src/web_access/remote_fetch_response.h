// RemoteFetchResponse: the answer of `remote_fetch`, and its compact JSON text
// {"status":…,"statusText":…,"url":…,"headers":[[name,value],…],"body":[bytes…]}.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/header_map.h"

namespace zarvi::web_access {

struct RemoteFetchResponse {
  std::uint16_t status = 0;
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes
};

// The standard reason phrase of a status code ("Not Found"), or "" for a code without one.
[[nodiscard]] std::string_view status_text(std::uint16_t status) noexcept;

// Whether every byte of a header value is a tab or visible ASCII (0x20 to 0x7E): the values the
// page is shown, and the only redirect destinations followed.
[[nodiscard]] bool is_visible_header_value(std::string_view value) noexcept;

// The response's headers in the map's order, one pair per value, leaving out every value that
// holds a byte other than tab or 0x20 to 0x7E.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> collect_response_headers(
    const platform::http::HeaderMap& headers);

[[nodiscard]] std::string remote_fetch_response_to_json(const RemoteFetchResponse& response);

}  // namespace zarvi::web_access
