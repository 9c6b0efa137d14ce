/*
 * Runs one HTTPS exchange as a chain of hops. The request is checked first, then a loop sends the
 * current hop: its host becomes a list of addresses, the list is judged, and a client bound to it
 * sends the request. The head callback sees the status before any body is kept, which lets a
 * redirect go without one. A followed redirect rewrites the shared HopRequest in place and the
 * loop sends it again; another status ends the loop as JSON text. A failure at any step ends the
 * call with one sentence.
 */
#include "web_access/remote_fetch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "context/identity.h"
#include "platform/http/bounded_body.h"
#include "platform/http/http_client.h"
#include "web_access/public_address.h"
#include "web_access/remote_fetch_redirect.h"
#include "web_access/remote_fetch_resolve.h"
#include "web_access/remote_fetch_response.h"
#include "web_access/remote_request_checks.h"

namespace zarvi::web_access {

namespace {

namespace http = platform::http;

// 256 MiB. A request body of exactly this size still passes, since only a larger one is refused.
constexpr std::uint64_t kBodyLimit = 268'435'456;  // both directions
constexpr std::uint64_t kDefaultTimeLimitMs = 60'000;
constexpr std::uint64_t kShortestTimeLimitMs = 1'000;
constexpr std::uint64_t kLongestTimeLimitMs = 300'000;
// The first request and at most five redirects after it.
constexpr int kMostRequests = 6;

constexpr std::string_view kNotPublic = "The remote address does not resolve to public network space.";

std::chrono::milliseconds time_limit(std::optional<std::uint64_t> requested) {
  // An absent limit gives 60 s; 200 is raised to 1,000 ms and 900,000 is cut to 300,000 ms. The
  // clamp applies only to a value the page gave.
  const std::uint64_t ms =
      requested ? std::clamp(*requested, kShortestTimeLimitMs, kLongestTimeLimitMs) : kDefaultTimeLimitMs;
  return std::chrono::milliseconds(ms);
}

std::string user_agent() { return "Zarvi/1.0 (+" + std::string(context::kPublicAddress) + ")"; }

// The addresses one hop may connect to: the host itself when it is an IP literal (an IPv6 one
// without its brackets), else every address the resolver gives; all of them must be public.
Result<std::vector<base::IpAddress>> hop_addresses(const std::string& host, std::uint16_t port) {
  std::vector<base::IpAddress> addresses;
  // A literal skips the resolver but not the public-address test below.
  if (auto literal = base::IpAddress::parse(host)) {
    addresses.push_back(*literal);
  } else {
    // remote_fetch runs on the blocking pool already, so the resolution runs right here.
    auto resolved = remote_fetch_resolve_task(host, port);
    // The resolver's own error text is dropped here.
    if (!resolved) return fail("The remote name could not be resolved.");
    addresses = std::move(*resolved);
  }
  // An empty list would pass the loop below unjudged and leave the client with a pin that holds no
  // address.
  if (addresses.empty()) return fail(std::string(kNotPublic));
  for (const base::IpAddress& address : addresses) {
    // One address outside public space refuses the whole hop, even beside public ones, because the
    // client receives the full list and may pick any of it.
    if (!is_public_address(address)) return fail(std::string(kNotPublic));
  }
  return addresses;
}

// What one request of a hop brought back.
struct HopResponse {
  std::uint16_t status = 0;
  http::HeaderMap headers;
  std::string body;
};

Result<HopResponse> send_hop(const HopRequest& request, std::chrono::milliseconds limit) {
  const std::string host = request.address.host_name();
  const std::uint16_t port = request.address.port.value_or(443);
  auto addresses = ZARVI_TRY(hop_addresses(host, port));

  // A new client for each hop, since the pins belong to one host and port. With PinnedOnly the
  // name is not looked up again, so the addresses just judged are the ones connected to, even if
  // the name's answer changes meanwhile. Each hop also starts with the full time limit.
  auto client = http::HttpClient::create(http::ClientOptions{
      .user_agent = user_agent(),
      .time_limit = limit,
      .schemes = http::AllowedSchemes::HttpsOnly,
      .resolution = http::NameResolution::PinnedOnly,
      .pins = {http::Pin{.host = host, .port = port, .addresses = std::move(addresses)}},
  });
  if (!client) return fail("The native HTTP client could not be created.");

  HopResponse response;
  http::BoundedBody body(kBodyLimit);
  const auto on_head = [&](const http::ResponseHead& head) {
    response.status = head.status;
    response.headers = head.headers;
    // follow_redirect needs only the status and headers, so a redirect's body is never collected.
    if (is_followed_redirect(head.status)) return http::BodyDecision::Drop;
    return body.on_head(head);
  };
  const auto on_chunk = [&](std::string_view chunk) { return body.on_chunk(chunk); };

  const http::Request hop{.method = request.method,
                          .url = request.address.href(),
                          .headers = request.headers,
                          .body = std::span<const std::uint8_t>(request.body)};
  const auto sent = client->send(hop, on_head, on_chunk);
  // Tested before the send result: stopping at the limit may also surface as a failed send, and
  // the page would then read the wrong reason.
  if (body.too_large()) return fail("The remote response is larger than Zarvi will read.");
  if (!sent) {
    return sent.error().stage == http::FailureStage::BeforeHead
               ? fail("The remote service could not be reached.")
               : fail("The remote response ended unexpectedly.");
  }
  response.body = std::move(body).take();
  return response;
}

}  // namespace

Result<std::string> remote_fetch(RemoteFetchRequest request) {
  HopRequest hop;
  hop.address = ZARVI_TRY(check_remote_address(request.url));
  hop.method = ZARVI_TRY(check_request_method(request.method));
  hop.headers = ZARVI_TRY(check_request_headers(std::move(request.headers)));
  // An absent body and an empty one are the same from here on.
  if (request.body) hop.body = std::move(*request.body);
  if (hop.body.size() > kBodyLimit) return fail("The request body is larger than Zarvi will send.");
  const std::chrono::milliseconds limit = time_limit(request.timeout_ms);

  for (int index = 0; index < kMostRequests; ++index) {
    HopResponse response = ZARVI_TRY(send_hop(hop, limit));
    if (!is_followed_redirect(response.status)) {
      return remote_fetch_response_to_json(RemoteFetchResponse{
          .status = response.status,
          .status_text = std::string(status_text(response.status)),
          .url = hop.address.href(),
          .headers = collect_response_headers(response.headers),
          .body = std::move(response.body),
      });
    }
    // On index 5, the sixth request, a redirect ends the call before its destination is looked at.
    if (index == kMostRequests - 1) return fail("The remote service redirected too many times.");
    // Changes address, headers, method and body as the status demands; the next send_hop then
    // resolves and judges the new host afresh.
    ZARVI_TRY(follow_redirect(hop, response.status, response.headers));
  }
  return fail("The remote service redirected too many times.");  // not reached: the sixth answers
}

}  // namespace zarvi::web_access
