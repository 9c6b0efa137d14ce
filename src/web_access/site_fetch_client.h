// The HTTP side of site_fetch: a client with the program's browser-like user agent, a time limit
// per request and a redirect policy, on the shared HTTP client (http and https only, the system's
// name resolution, nothing pinned). Bodies are read only within a byte limit: an announced length
// over it is refused before reading, and the running length is checked before every chunk.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/url.h"
#include "platform/http/header_map.h"
#include "platform/http/http_client.h"

namespace zarvi::web_access {

inline constexpr std::string_view kSiteFetchTooLarge = "That response is larger than this will read.";

// How many redirects a request follows by itself (0: every 3xx comes back as it is).
struct RedirectPolicy {
  int most = 0;
};

// One response: the head, and the body only when the status is 2xx.
struct SiteResponse {
  std::uint16_t status = 0;
  platform::http::HeaderMap headers;
  std::string body;
};

struct SiteSendFailure {
  enum class Stage { NotSent, Body };
  Stage stage = Stage::NotSent;
  std::string message;  // the HTTP client's own text, or kSiteFetchTooLarge
};

class SiteFetchClient {
 public:
  // Fails with "Could not start the fetch: {error}".
  [[nodiscard]] static Result<SiteFetchClient> create(std::chrono::milliseconds time_limit, RedirectPolicy redirects);

  // GET `url` with no headers of our own; the body of a 2xx answer is read within `limit` bytes.
  // Blocks for the whole request.
  [[nodiscard]] std::expected<SiteResponse, SiteSendFailure> send(const base::Url& url, std::uint64_t limit) const;

  // An asset: the pair (mime text, body) of a 2xx answer, or a message that no page sees
  // ("HTTP {status}", the client's own text, kSiteFetchTooLarge).
  struct Asset {
    std::string mime;
    std::string body;
  };
  [[nodiscard]] Result<Asset> get(const base::Url& url, std::uint64_t limit) const;

 private:
  SiteFetchClient(platform::http::HttpClient client, RedirectPolicy redirects)
      : client_(std::move(client)), redirects_(redirects) {}

  [[nodiscard]] std::expected<SiteResponse, SiteSendFailure> send_once(const platform::http::HttpClient& client,
                                                                      const base::Url& url, std::uint64_t limit) const;

  platform::http::HttpClient client_;
  RedirectPolicy redirects_;
};

// The user agent of every site_fetch request.
[[nodiscard]] std::string site_fetch_user_agent();

// The mime text of a response: Content-Type up to the first ";", trimmed, in lower case; empty
// when absent or when it holds a byte other than tab or 0x20 to 0x7E.
[[nodiscard]] std::string site_fetch_mime(const platform::http::HeaderMap& headers);

// A Location value that may be followed: present, and only tab or 0x20 to 0x7E.
[[nodiscard]] const std::string* site_fetch_location(const platform::http::HeaderMap& headers);

}  // namespace zarvi::web_access
