// The checks a remote request passes before anything leaves the machine: the address (https, no
// credentials, no non-public IP literal), the method, and the page's headers. Each answers its
// result or the one sentence the page is shown. They keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "platform/http/header_map.h"

namespace zarvi::web_access {

// The request headers as the page gave them: (name, value) pairs in order.
using RequestHeaderList = std::vector<std::pair<std::string, std::string>>;

// Two addresses are of one origin when scheme, lower-case host text (IPv6 with brackets) and
// port (explicit, else the scheme's default) are equal.
struct OriginKey {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const OriginKey&, const OriginKey&) = default;
};

[[nodiscard]] Result<base::Url> check_remote_address(std::string_view url_text);
// The method as given (no trimming, no case folding), when it is one of the admitted nine.
[[nodiscard]] Result<std::string> check_request_method(std::string_view method);
[[nodiscard]] Result<platform::http::HeaderMap> check_request_headers(RequestHeaderList headers);
[[nodiscard]] OriginKey remote_origin_key(const base::Url& url);

}  // namespace zarvi::web_access
