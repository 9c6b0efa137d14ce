// The one HTTP client of the program: a small blocking wrapper around a libcurl easy transfer.
//
// It adds nothing of its own to a request (no Accept, no Expect, no form Content-Type, no
// Accept-Encoding), undoes no content coding, never uses a proxy (neither configured nor from the
// environment), never follows a redirect and never reuses a connection: every send is a new
// transfer. Pins make a host name connect only to given addresses; with NameResolution::PinnedOnly
// a request whose host has no pin fails instead of being resolved by libcurl.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"
#include "platform/http/header_map.h"

namespace zarvi::platform::http {

enum class AllowedSchemes { HttpsOnly, HttpAndHttps };
enum class NameResolution { PinnedOnly, System };

// Requests to `host` (as the URL writes it, an IPv6 literal without brackets) on `port` connect
// only to `addresses`, tried in order.
struct Pin {
  std::string host;
  std::uint16_t port = 0;
  std::vector<base::IpAddress> addresses;
};

struct ClientOptions {
  std::string user_agent;
  // The whole request: connection, head and body.
  std::chrono::milliseconds time_limit{60'000};
  AllowedSchemes schemes = AllowedSchemes::HttpsOnly;
  NameResolution resolution = NameResolution::PinnedOnly;
  std::vector<Pin> pins;
};

struct Request {
  std::string method;
  std::string url;
  HeaderMap headers;
  // Sent when not empty, except with HEAD (libcurl sends no body with it). Not copied: it must
  // stay valid until send returns.
  std::span<const std::uint8_t> body;
};

struct ResponseHead {
  std::uint16_t status = 0;
  // The final header block (interim 1xx blocks are skipped).
  HeaderMap headers;
  // The exact body length when the response announces it (a HEAD, 204 or 304 response has none).
  std::optional<std::uint64_t> content_length;
};

enum class BodyDecision { Read, Drop };
enum class ChunkDecision { More, Stop };

enum class FailureStage {
  BeforeHead,       // nothing usable arrived: no connection, TLS, time limit, broken or oversized head
  DuringBody,       // the head arrived, the body did not arrive whole
  StoppedByCaller,  // a chunk handler answered Stop
};

struct SendFailure {
  FailureStage stage = FailureStage::BeforeHead;
  std::string detail;  // libcurl's description, or the client's own for a head of too many lines
};

class HttpClient {
 public:
  using HeadHandler = std::function<BodyDecision(const ResponseHead&)>;
  using ChunkHandler = std::function<ChunkDecision(std::string_view)>;

  // Fails when libcurl cannot be initialised or a pin is malformed.
  [[nodiscard]] static Result<HttpClient> create(ClientOptions options);

  // Sends `request` and hands the response head to `on_head`; when it answers Read, the body
  // follows chunk by chunk through `on_chunk`. Dropping the body ends the transfer at once and is
  // not a failure. Whatever a handler throws is thrown again from here once libcurl has let go.
  [[nodiscard]] std::expected<void, SendFailure> send(const Request& request, const HeadHandler& on_head,
                                                      const ChunkHandler& on_chunk) const;

  [[nodiscard]] const ClientOptions& options() const noexcept { return options_; }

 private:
  explicit HttpClient(ClientOptions options) : options_(std::move(options)) {}

  ClientOptions options_;
};

}  // namespace zarvi::platform::http
