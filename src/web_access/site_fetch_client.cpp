/*
 * Sends GET requests and collects the answers within a byte limit. Calls for assets go through
 * get, which builds on send; send either makes one request or follows redirects in a loop, and
 * each single request ends in send_once. A page needs its 3xx answers back, so it calls send on a
 * client whose policy follows none. The free functions read the two headers that matter here,
 * Content-Type and Location.
 */
#include "web_access/site_fetch_client.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "context/identity.h"
#include "platform/http/bounded_body.h"
#include "web_access/site_fetch_address.h"

namespace zarvi::web_access {

namespace {

namespace http = platform::http;

// An empty value passes. The cast keeps bytes from 0x80 up from turning negative where char is
// signed.
bool is_visible(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x7E);
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

constexpr bool is_2xx(std::uint16_t status) { return status >= 200 && status <= 299; }

// The redirects an asset request follows by itself: the ones that say where the thing now is.
constexpr bool is_followed_status(std::uint16_t status) {
  // Other 3xx answers, such as 300 or 304, go back to the caller as they are.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Takes the time limit as a parameter because each followed redirect needs a client with less time
// left.
http::ClientOptions options(std::chrono::milliseconds time_limit) {
  return http::ClientOptions{
      .user_agent = site_fetch_user_agent(),
      .time_limit = time_limit,
      .schemes = http::AllowedSchemes::HttpAndHttps,
      .resolution = http::NameResolution::System,
      .pins = {},
  };
}

}  // namespace

std::string site_fetch_user_agent() {
  return "Mozilla/5.0 (compatible; Zarvi/1.0; +" + std::string(context::kPublicAddress) + ")";
}

std::string site_fetch_mime(const http::HeaderMap& headers) {
  const std::string* value = headers.first("content-type");
  if (value == nullptr || !is_visible(*value)) return {};
  // Without a ";" find gives npos and substr takes the whole value. "Text/HTML ; charset=utf-8"
  // ends up as "text/html".
  const std::string_view type = std::string_view(*value).substr(0, value->find(';'));
  return base::ascii_lower(trim_blanks(type));
}

// The pointer leads into `headers`, so it may be used only while that map lives.
const std::string* site_fetch_location(const http::HeaderMap& headers) {
  const std::string* value = headers.first("location");
  return value != nullptr && is_visible(*value) ? value : nullptr;
}

Result<SiteFetchClient> SiteFetchClient::create(std::chrono::milliseconds time_limit, RedirectPolicy redirects) {
  auto client = http::HttpClient::create(options(time_limit));
  if (!client) return fail("Could not start the fetch: " + client.error());
  return SiteFetchClient(std::move(*client), redirects);
}

std::expected<SiteResponse, SiteSendFailure> SiteFetchClient::send(const base::Url& url, std::uint64_t limit) const {
  if (redirects_.most == 0) return send_once(client_, url, limit);

  // Redirects followed here count against the one time limit of the request.
  using Clock = std::chrono::steady_clock;
  // Taken once, before the first request, so a chain of redirects cannot renew its time at each
  // hop.
  const Clock::time_point deadline = Clock::now() + client_.options().time_limit;
  base::Url current = url;
  for (int followed = 0;; ++followed) {
    // Rounded up, so that 0.4 ms left counts as 1 ms; rounding down would turn it into 0 and
    // report a timeout early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      return std::unexpected(SiteSendFailure{.stage = SiteSendFailure::Stage::NotSent, .message = "Timeout was reached"});
    }
    // The first request uses the stored client with its full limit. If that took 4 s of 15 s, the
    // client for the next hop is created with 11 s.
    auto hop_client = followed == 0 ? Result<http::HttpClient>(client_) : http::HttpClient::create(options(left));
    if (!hop_client) return std::unexpected(SiteSendFailure{.message = std::move(hop_client).error()});
    auto response = send_once(*hop_client, current, limit);
    if (!response || !is_followed_status(response->status)) return response;
    const std::string* location = site_fetch_location(response->headers);
    // A redirect without a usable Location is no failure here; get then turns it into a message
    // such as "HTTP 302".
    if (location == nullptr) return response;
    // Checked only once another redirect has arrived: with a limit of 3, up to four requests are
    // sent, and the fourth may still succeed.
    if (followed == redirects_.most) {
      return std::unexpected(SiteSendFailure{.message = "Maximum (" + std::to_string(redirects_.most) +
                                                        ") redirects followed"});
    }
    // Unlike the page's redirects, an asset may move to another host; the target needs only http
    // or https and a host.
    auto target = base::parse_url(*location, &current);
    if (!target || !site_fetch_is_http_url(*target)) {
      return std::unexpected(SiteSendFailure{.message = "Redirected to an address this cannot read"});
    }
    current = std::move(*target);
  }
}

// The two callbacks write into `response` and `body` by reference, so both have to outlive the
// send call.
std::expected<SiteResponse, SiteSendFailure> SiteFetchClient::send_once(const http::HttpClient& client,
                                                                        const base::Url& url,
                                                                        std::uint64_t limit) const {
  SiteResponse response;
  http::BoundedBody body(limit);
  const auto on_head = [&](const http::ResponseHead& head) {
    // Status and headers are stored before the body is decided on, so they reach the caller for a
    // redirect or an error too.
    response.status = head.status;
    response.headers = head.headers;
    if (!is_2xx(head.status)) return http::BodyDecision::Drop;
    return body.on_head(head);
  };
  const auto on_chunk = [&](std::string_view chunk) { return body.on_chunk(chunk); };

  const auto sent = client.send(http::Request{.method = "GET", .url = url.href(), .headers = {}, .body = {}},
                                on_head, on_chunk);
  // Asked before `sent`, so an oversized body is reported with its own sentence however the send
  // call itself ended.
  if (body.too_large()) {
    return std::unexpected(
        SiteSendFailure{.stage = SiteSendFailure::Stage::Body, .message = std::string(kSiteFetchTooLarge)});
  }
  // The stage tells fetch_page whether to name the host: only a failure before the head counts as
  // not sent.
  if (!sent) {
    const bool before_head = sent.error().stage == http::FailureStage::BeforeHead;
    return std::unexpected(SiteSendFailure{
        .stage = before_head ? SiteSendFailure::Stage::NotSent : SiteSendFailure::Stage::Body,
        .message = sent.error().detail});
  }
  response.body = std::move(body).take();
  return response;
}

Result<SiteFetchClient::Asset> SiteFetchClient::get(const base::Url& url, std::uint64_t limit) const {
  auto response = send(url, limit);
  if (!response) return fail(std::move(response).error().message);
  if (!is_2xx(response->status)) return fail("HTTP " + std::to_string(response->status));
  return Asset{.mime = site_fetch_mime(response->headers), .body = std::move(response->body)};
}

}  // namespace zarvi::web_access
