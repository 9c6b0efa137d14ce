// Fuzzes the remote_fetch request: the input is a JSON document, read as the argument `request`
// (and as a whole arguments object), then put through the address, method and header checks.
// A record that reads, written again as an object or as an array, reads back as the same record;
// an address that passes, written by the parser, passes again as the same address; the checks
// answer a value or one of their own sentences; the answer's JSON text reads back with a JSON
// reader.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ip_address.h"
#include "base/json_args.h"
#include "fuzz_check.h"
#include "web_access/public_address.h"
#include "web_access/remote_fetch_request.h"
#include "web_access/remote_fetch_response.h"
#include "web_access/remote_request_checks.h"

namespace {

using zarvi::web_access::RemoteFetchRequest;

constexpr std::string_view kPrefix = "invalid args `request` for command `remote_fetch`: ";

nlohmann::json headers_json(const RemoteFetchRequest& request) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  return headers;
}

nlohmann::json optional_json(const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(); }

void check_read_back(const RemoteFetchRequest& request) {
  const nlohmann::json object = {{"method", request.method},
                                 {"url", request.url},
                                 {"headers", headers_json(request)},
                                 {"body", optional_json(request.body)},
                                 {"timeoutMs", optional_json(request.timeout_ms)}};
  const nlohmann::json array = {request.method, request.url, headers_json(request), optional_json(request.body),
                                optional_json(request.timeout_ms)};
  for (const nlohmann::json& form : {object, array}) {
    const auto again = zarvi::web_access::read_remote_fetch_request(
        zarvi::base::Args("remote_fetch", nlohmann::json{{"request", form}}));
    ZARVI_FUZZ_CHECK(again.has_value());
    ZARVI_FUZZ_CHECK(*again == request);
  }
}

void check_address(const std::string& text) {
  const auto url = zarvi::web_access::check_remote_address(text);
  if (!url) {
    constexpr std::string_view kMessages[] = {
        "The remote address is too long.", "The remote address is invalid.",
        "Native remote requests require https.", "The remote address must not contain credentials.",
        "The remote address does not resolve to public network space."};
    ZARVI_FUZZ_CHECK(std::ranges::find(kMessages, url.error()) != std::end(kMessages));
    return;
  }
  ZARVI_FUZZ_CHECK(url->scheme == "https" && url->host && !url->host->empty());
  ZARVI_FUZZ_CHECK(url->username.empty() && url->password.empty());
  if (const auto address = zarvi::base::IpAddress::parse(url->host_name())) {
    ZARVI_FUZZ_CHECK(zarvi::web_access::is_public_address(*address));
  }
  const auto again = zarvi::web_access::check_remote_address(url->href());
  ZARVI_FUZZ_CHECK(again.has_value());
  ZARVI_FUZZ_CHECK(*again == *url);
  ZARVI_FUZZ_CHECK(zarvi::web_access::remote_origin_key(*again) == zarvi::web_access::remote_origin_key(*url));
}

void check_method(const std::string& text) {
  const auto method = zarvi::web_access::check_request_method(text);
  if (method) {
    ZARVI_FUZZ_CHECK(*method == text);
  } else {
    ZARVI_FUZZ_CHECK(method.error() == "The request method is invalid." ||
                     method.error() == "The request method is not allowed.");
  }
}

void check_headers_and_answer(const RemoteFetchRequest& request) {
  const auto map = zarvi::web_access::check_request_headers(request.headers);
  if (!map) {
    constexpr std::string_view kMessages[] = {
        "The request has too many headers.", "The request headers are too large.",
        "The request contains a transport-controlled header.", "A request header name is invalid.",
        "A request header value is invalid."};
    ZARVI_FUZZ_CHECK(std::ranges::find(kMessages, map.error()) != std::end(kMessages));
    return;
  }
  ZARVI_FUZZ_CHECK(map->size() == request.headers.size());

  // The accepted headers, taken as a response, through the answer's writer.
  zarvi::web_access::RemoteFetchResponse response{
      .status = static_cast<std::uint16_t>(request.timeout_ms.value_or(200)),
      .status_text = {},
      .url = request.url,
      .headers = zarvi::web_access::collect_response_headers(*map),
      .body = request.body ? std::string(request.body->begin(), request.body->end()) : std::string(),
  };
  response.status_text = zarvi::web_access::status_text(response.status);
  const auto json = nlohmann::json::parse(zarvi::web_access::remote_fetch_response_to_json(response), nullptr,
                                          /*allow_exceptions=*/false);
  ZARVI_FUZZ_CHECK(!json.is_discarded());
  ZARVI_FUZZ_CHECK(json.at("status") == response.status);
  ZARVI_FUZZ_CHECK(json.at("headers").size() == response.headers.size());
  ZARVI_FUZZ_CHECK(json.at("body").size() == response.body.size());
}

void read_and_check(const zarvi::base::Args& args) {
  const auto request = zarvi::web_access::read_remote_fetch_request(args);
  if (!request) {
    ZARVI_FUZZ_CHECK(request.error().starts_with(kPrefix));
    ZARVI_FUZZ_CHECK(request.error().size() > kPrefix.size());
    return;
  }
  check_read_back(*request);
  check_address(request->url);
  check_method(request->method);
  check_headers_and_answer(*request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nlohmann::json payload = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) return 0;
  read_and_check(zarvi::base::Args("remote_fetch", payload));
  read_and_check(zarvi::base::Args("remote_fetch", nlohmann::json{{"request", std::move(payload)}}));
  return 0;
}
