/*
 * Judges the address, method and headers of an outgoing request, each in its own function that
 * returns the accepted value or a failure sentence. The functions share no state, so no order of
 * calls is needed. The helpers in the unnamed namespace hold the character, name and size rules,
 * and the origin key reduces a parsed address to the three values by which two addresses are
 * compared.
 */
#include "web_access/remote_request_checks.h"

#include <cstddef>
#include <limits>

#include "base/ascii.h"
#include "base/ip_address.h"
#include "web_access/public_address.h"

namespace zarvi::web_access {

namespace {

constexpr std::size_t kMaxAddressBytes = 8192;
constexpr std::size_t kMaxHeaderCount = 64;
constexpr std::size_t kMaxHeaderNameBytes = 128;
constexpr std::size_t kMaxHeaderValueBytes = 16384;
// Binds well before the other limits together: 64 headers of 128 + 16384 bytes would come to
// 1,056,768.
constexpr std::uint64_t kMaxHeaderTotalBytes = 65536;

constexpr std::string_view kAllowedMethods[] = {
    "GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "PROPFIND", "MKCOL",
};

// Names the HTTP client owns (framing, connection, proxy) or that a browser reserves ("sec-…").
constexpr std::string_view kTransportHeaders[] = {
    "host", "upgrade", "connection", "content-length", "proxy-connection", "transfer-encoding",
    "proxy-authorization",
};

// tchar of RFC 9110, section 5.6.2.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return kSymbols.find(c) != std::string_view::npos;
}

// An empty text has to be refused by itself, since the loop would let it through.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Refuses CR, LF, NUL and the other control bytes, but lets an empty value and bytes from 0x80 up
// pass. The cast matters where char is signed: 0xE9 would otherwise be negative and count as below
// 0x20.
bool is_valid_header_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

bool is_transport_header(std::string_view folded_name) {
  for (std::string_view name : kTransportHeaders) {
    if (folded_name == name) return true;
  }
  return folded_name.starts_with("sec-");
}

// Compares against the room left above `a`, so the test itself cannot wrap round to a small total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                            : a + b;
}

std::uint16_t default_origin_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "ftp") return 21;
  return 443;
}

}  // namespace

// The length is checked before parsing. A host name is not an IP literal, so it passes the last
// check without being resolved.
Result<base::Url> check_remote_address(std::string_view url_text) {
  if (url_text.size() > kMaxAddressBytes) return fail("The remote address is too long.");
  auto parsed = base::parse_url(url_text);
  if (!parsed) return fail("The remote address is invalid.");
  base::Url url = std::move(parsed).value();
  if (url.scheme != "https" || !url.host) return fail("Native remote requests require https.");
  if (!url.username.empty() || !url.password.empty()) {
    return fail("The remote address must not contain credentials.");
  }
  // IPv6 literals are judged too (without their brackets), so that [::1] is refused here
  // instead of being left to whatever the system resolver makes of the bracketed text.
  if (const auto address = base::IpAddress::parse(url.host_name()); address && !is_public_address(*address)) {
    return fail("The remote address does not resolve to public network space.");
  }
  return url;
}

// The token check comes first only to choose the message: "GE T" is invalid, while "TRACE" and
// "get" are well formed but not allowed.
Result<std::string> check_request_method(std::string_view method) {
  if (!is_token(method)) return fail("The request method is invalid.");
  for (std::string_view allowed : kAllowedMethods) {
    if (method == allowed) return std::string(method);
  }
  return fail("The request method is not allowed.");
}

Result<platform::http::HeaderMap> check_request_headers(RequestHeaderList headers) {
  if (headers.size() > kMaxHeaderCount) return fail("The request has too many headers.");
  platform::http::HeaderMap map;
  std::uint64_t total = 0;
  for (auto& [name, value] : headers) {
    // Names count as well as values: four values of 16384 bytes already make 65536, so their names
    // push the request over the limit.
    total = saturating_add(total, saturating_add(name.size(), value.size()));
    if (name.size() > kMaxHeaderNameBytes || value.size() > kMaxHeaderValueBytes ||
        total > kMaxHeaderTotalBytes) {
      return fail("The request headers are too large.");
    }
    // The name is folded for this comparison only; the map receives it as the page wrote it.
    if (is_transport_header(base::ascii_lower(name))) return fail("The request contains a transport-controlled header.");
    if (!is_token(name)) return fail("A request header name is invalid.");
    if (!is_valid_header_value(value)) return fail("A request header value is invalid.");
    map.append(name, std::move(value));
  }
  return map;
}

OriginKey remote_origin_key(const base::Url& url) {
  return OriginKey{
      .scheme = url.scheme,
      .host = base::ascii_lower(url.host.value_or("")),
      .port = url.port.value_or(default_origin_port(url.scheme)),
  };
}

}  // namespace zarvi::web_access
