#include "web_access/remote_fetch_redirect.h"

#include <string_view>

#include "web_access/remote_fetch_response.h"
#include "web_access/remote_request_checks.h"

namespace zarvi::web_access {

namespace {

void drop_body(HopRequest& request) {
  request.body.clear();
  request.headers.remove("content-type");
}

}  // namespace

bool is_followed_redirect(std::uint16_t status) noexcept {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<void> follow_redirect(HopRequest& request, std::uint16_t status,
                             const platform::http::HeaderMap& response_headers) {
  const std::string* location = response_headers.first("location");
  if (location == nullptr || !is_visible_header_value(*location)) {
    return fail("The remote service redirected without a valid destination.");
  }
  const auto joined = base::parse_url(*location, &request.address);
  if (!joined) return fail("The remote service redirected to an invalid destination.");
  base::Url next = ZARVI_TRY(check_remote_address(joined->href()));

  if (remote_origin_key(request.address) != remote_origin_key(next)) {
    // Removed for every later hop too, even one back on the first origin.
    request.headers.remove("authorization");
    request.headers.remove("cookie");
  }
  if (status == 303) {
    // HEAD asks for a head only, and the other resource answers one just as well.
    if (request.method != "HEAD") request.method = "GET";
    drop_body(request);
  } else if ((status == 301 || status == 302) && request.method == "POST") {
    request.method = "GET";
    drop_body(request);
  }
  request.address = std::move(next);
  return {};
}

}  // namespace zarvi::web_access
