/*
 * Shapes the final response of a fetch into the JSON text the page receives. Headers are first
 * filtered to those with printable values, the status gets its phrase from a sorted table, and the
 * writer then joins the parts in a fixed order. The printable-value test also decides whether a
 * redirect's destination is accepted, so a change to it affects both.
 */
#include "web_access/remote_fetch_response.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

#include "base/json_write.h"

namespace zarvi::web_access {

namespace {

struct StatusPhrase {
  std::uint16_t code;
  std::string_view phrase;
};

// The IANA HTTP status code registry's phrases, spelled as the page has always received them
// ("Non Authoritative Information" without a hyphen). Sorted by code.
constexpr StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// status_text searches by halves, which needs this order; a misplaced entry stops the build.
static_assert(std::ranges::is_sorted(kStatusPhrases, {}, &StatusPhrase::code));

// A JSON string with the standard escapes; bytes that are not UTF-8 become U+FFFD, so the answer
// is always valid JSON.
void append_json_string(std::string& out, std::string_view raw) {
  out += base::to_json_text(nlohmann::json(std::string(raw)));
}

}  // namespace

// Accepts tab and the bytes 0x20 to 0x7E. An empty value passes; DEL, line breaks and any byte
// from 0x80 up do not.
bool is_visible_header_value(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

std::string_view status_text(std::uint16_t status) noexcept {
  const auto* found = std::ranges::lower_bound(kStatusPhrases, status, {}, &StatusPhrase::code);
  // lower_bound gives the first code not below the status, so 306 lands on 307 and must be turned
  // away by the comparison. 599 lies past the last entry and yields the end, which must be tested
  // before it is read. Both give an empty phrase.
  if (found == std::end(kStatusPhrases) || found->code != status) return {};
  return found->phrase;
}

std::vector<std::pair<std::string, std::string>> collect_response_headers(
    const platform::http::HeaderMap& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : headers.entries()) {
    // A header with any other byte in its value is left out without an error; the rest keep their
    // order.
    if (is_visible_header_value(value)) out.emplace_back(name, value);
  }
  return out;
}

// A 204 without headers or body gives status 204, statusText "No Content", the url, and two empty
// arrays. The keys are fixed text, while strings from the response go through append_json_string,
// so a quote in a header cannot break the syntax.
std::string remote_fetch_response_to_json(const RemoteFetchResponse& response) {
  std::string out;
  // Up to four characters per body byte; the rest is small.
  out.reserve(response.body.size() * 4 + response.url.size() + 256);
  out += "{\"status\":";
  out += std::to_string(response.status);
  out += ",\"statusText\":";
  append_json_string(out, response.status_text);
  out += ",\"url\":";
  append_json_string(out, response.url);
  out += ",\"headers\":[";
  bool first = true;
  for (const auto& [name, value] : response.headers) {
    // The comma goes before each pair but the first, so no headers leave a plain empty array.
    if (!first) out.push_back(',');
    first = false;
    out.push_back('[');
    append_json_string(out, name);
    out.push_back(',');
    append_json_string(out, value);
    out.push_back(']');
  }
  out += "],\"body\":";
  // The body is written as byte numbers, not as a string: "Hi" becomes 72 and 105. Binary content
  // thus arrives unchanged, where append_json_string would replace bytes that are not UTF-8.
  base::append_json_byte_array(out, response.body);
  out += "}";
  return out;
}

}  // namespace zarvi::web_access
