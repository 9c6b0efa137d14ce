#include "web_access/remote_request_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace zarvi::web_access {
namespace {

constexpr const char* kTooLong = "The remote address is too long.";
constexpr const char* kInvalid = "The remote address is invalid.";
constexpr const char* kNotHttps = "Native remote requests require https.";
constexpr const char* kCredentials = "The remote address must not contain credentials.";
constexpr const char* kNotPublic = "The remote address does not resolve to public network space.";

// A text of exactly `size` bytes: `prefix`, then path letters.
std::string sized_url(std::size_t size, const std::string& prefix = "https://example.com/") {
  return prefix + std::string(size - prefix.size(), 'a');
}

TEST(RemoteRequestChecks, ChecksTheAddress) {
  struct Case {
    std::string text;
    std::string outcome;  // the parsed href, or the message
  };
  const std::string spaces(100, ' ');
  const Case cases[] = {
      {sized_url(8192), sized_url(8192)},
      {sized_url(8193), kTooLong},
      // The length is taken before the parser trims anything.
      {spaces + sized_url(8192 - 200) + spaces, sized_url(8192 - 200)},
      {spaces + sized_url(8193 - 200) + spaces, kTooLong},
      {"", kInvalid},
      {"/path", kInvalid},
      {"https://", kInvalid},
      {"https://:443/", kInvalid},
      {"https://example.com:65536/", kInvalid},
      {"https://exa mple.com/", kInvalid},
      {"http://example.com/", kNotHttps},
      {"ftp://example.com/", kNotHttps},
      {"wss://example.com/", kNotHttps},
      {"file:///etc/passwd", kNotHttps},
      {"mailto:someone@example.com", kNotHttps},
      {"HTTPS://EXAMPLE.com/A", "https://example.com/A"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"https://user@example.com/", kCredentials},
      {"https://:secret@example.com/", kCredentials},
      {"https://user:secret@example.com/", kCredentials},
      {"https://@example.com/", "https://example.com/"},
      {"https://:@example.com/", "https://example.com/"},
      {"https://8.8.8.8/", "https://8.8.8.8/"},
      {"https://127.0.0.1/", kNotPublic},
      {"https://10.0.0.1:8443/", kNotPublic},
      {"https://0x7f.1/", kNotPublic},
      {"https://2130706433/", kNotPublic},
      {"https://0177.0.0.1/", kNotPublic},
      {"https://127.0.0.1./", kNotPublic},
      {"https://0x8080808/", "https://8.8.8.8/"},
      {"https://134744072/", "https://8.8.8.8/"},
      // IPv6 literals are judged without their brackets.
      {"https://[::1]/", kNotPublic},
      {"https://[0:0::1]:8443/", kNotPublic},
      {"https://[fe80::1]/", kNotPublic},
      {"https://[::ffff:127.0.0.1]/", kNotPublic},
      {"https://[::ffff:8.8.8.8]/", "https://[::ffff:808:808]/"},
      {"https://[2606:4700::1111]/", "https://[2606:4700::1111]/"},
      // IPv6 forms that carry an IPv4 address are judged by it.
      {"https://[::7f00:1]/", kNotPublic},
      {"https://[64:ff9b::a00:5]/", kNotPublic},
      {"https://[2002:a00:5::1]/", kNotPublic},
      {"https://[64:ff9b::808:808]/", "https://[64:ff9b::808:808]/"},
      {"https://[2002:808:808::1]/", "https://[2002:808:808::1]/"},
      {"https://localhost/", "https://localhost/"},
  };
  for (const Case& c : cases) {
    const auto url = check_remote_address(c.text);
    const std::string outcome = url ? url->href() : url.error();
    EXPECT_EQ(outcome, c.outcome) << "<" << c.text.substr(0, 120) << "> (" << c.text.size() << " bytes)";
  }
}

TEST(RemoteRequestChecks, ChecksTheMethod) {
  struct Case {
    std::string method;
    std::string outcome;
  };
  constexpr const char* kNotAllowed = "The request method is not allowed.";
  constexpr const char* kBad = "The request method is invalid.";
  const Case cases[] = {
      {"GET", "GET"},         {"HEAD", "HEAD"},        {"POST", "POST"},     {"PUT", "PUT"},
      {"DELETE", "DELETE"},   {"OPTIONS", "OPTIONS"},  {"PATCH", "PATCH"},   {"PROPFIND", "PROPFIND"},
      {"MKCOL", "MKCOL"},     {"propfind", kNotAllowed}, {"Get", kNotAllowed}, {"get", kNotAllowed},
      {"TRACE", kNotAllowed}, {"CONNECT", kNotAllowed}, {"LOCK", kNotAllowed}, {"X-CUSTOM!", kNotAllowed},
      {"", kBad},             {"GET ", kBad},          {" GET", kBad},       {"G(T", kBad},
      {"GE\nT", kBad},        {std::string("GET\0", 4), kBad},                {"G\xC3\x89T", kBad},
  };
  for (const Case& c : cases) {
    const auto method = check_request_method(c.method);
    EXPECT_EQ(method ? *method : method.error(), c.outcome) << "<" << c.method << ">";
  }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs repeated(std::size_t count, const std::string& name, const std::string& value) {
  return Pairs(count, {name, value});
}

Pairs numbered(std::size_t count) {
  Pairs pairs;
  for (std::size_t i = 0; i < count; ++i) pairs.emplace_back("x-h" + std::to_string(i), "v");
  return pairs;
}

TEST(RemoteRequestChecks, ChecksTheHeaders) {
  struct Case {
    std::string label;
    Pairs input;
    std::variant<Pairs, std::string> outcome;  // the map's entries, or the message
  };
  constexpr const char* kTooMany = "The request has too many headers.";
  constexpr const char* kTooLarge = "The request headers are too large.";
  constexpr const char* kTransport = "The request contains a transport-controlled header.";
  constexpr const char* kBadName = "A request header name is invalid.";
  constexpr const char* kBadValue = "A request header value is invalid.";
  const std::string name128(128, 'n');
  const std::string value16k(16384, 'v');
  const Case cases[] = {
      {"none", {}, Pairs{}},
      {"64 pairs", numbered(64), numbered(64)},
      {"65 pairs", numbered(65), kTooMany},
      {"65 pairs, the first refused", [] { auto p = numbered(65); p[0] = {"Host", "x"}; return p; }(), kTooMany},
      {"largest name and value, three times", repeated(3, name128, value16k), repeated(3, name128, value16k)},
      {"largest name and value, four times", repeated(4, name128, value16k), kTooLarge},
      {"name of 129 bytes", {{std::string(129, 'n'), "v"}}, kTooLarge},
      {"value of 16,385 bytes", {{"a", std::string(16385, 'v')}}, kTooLarge},
      {"total of exactly 65,536", repeated(4, "a", std::string(16383, 'v')), repeated(4, "a", std::string(16383, 'v'))},
      {"total of 65,537", [] { auto p = repeated(4, "a", std::string(16383, 'v')); p.emplace_back("b", ""); return p; }(), kTooLarge},
      {"size before name", {{"Host", std::string(16385, 'v')}}, kTooLarge},
      {"transport name before value", {{"Host", "a\nb"}}, kTransport},
      {"name before value", {{"a b", "a\nb"}}, kBadName},
      {"first failing pair decides", {{"a b", "v"}, {"Host", "x"}}, kBadName},
      {"Host", {{"Host", "x"}}, kTransport},
      {"HOST", {{"HOST", "x"}}, kTransport},
      {"Content-Length", {{"Content-Length", "1"}}, kTransport},
      {"Transfer-Encoding", {{"Transfer-Encoding", "chunked"}}, kTransport},
      {"upgrade", {{"upgrade", "h2c"}}, kTransport},
      {"Connection", {{"Connection", "close"}}, kTransport},
      {"proxy-connection", {{"proxy-connection", "x"}}, kTransport},
      {"Proxy-Authorization", {{"Proxy-Authorization", "x"}}, kTransport},
      {"Sec-Fetch-Mode", {{"Sec-Fetch-Mode", "cors"}}, kTransport},
      {"sec-", {{"sec-", "x"}}, kTransport},
      {"names that pass",
       {{"sec", "1"}, {"secret", "2"}, {"x-sec-token", "3"}, {"Authorization", "4"}, {"Cookie", "5"},
        {"User-Agent", "6"}, {"Origin", "7"}, {"Referer", "8"}, {"TE", "9"}, {"Keep-Alive", "10"},
        {"Expect", "11"}},
       Pairs{{"sec", "1"}, {"secret", "2"}, {"x-sec-token", "3"}, {"authorization", "4"}, {"cookie", "5"},
             {"user-agent", "6"}, {"origin", "7"}, {"referer", "8"}, {"te", "9"}, {"keep-alive", "10"},
             {"expect", "11"}}},
      {"name with a space", {{"X Custom", "v"}}, kBadName},
      {"empty name", {{"", "v"}}, kBadName},
      {"name with a colon", {{"a:b", "v"}}, kBadName},
      {"non-ASCII name", {{"\xC3\xA9", "v"}}, kBadName},
      {"every token symbol", {{"!#$%&'*+-.^_`|~09aZ", "v"}}, Pairs{{"!#$%&'*+-.^_`|~09az", "v"}}},
      {"names folded", {{"X-Custom-Header", "v"}, {"X_Custom", "w"}},
       Pairs{{"x-custom-header", "v"}, {"x_custom", "w"}}},
      {"value with a tab, blanks kept", {{"a", " x\ty "}}, Pairs{{"a", " x\ty "}}},
      {"empty value", {{"a", ""}}, Pairs{{"a", ""}}},
      {"UTF-8 value", {{"a", "\xC3\xA9t\xC3\xA9"}}, Pairs{{"a", "\xC3\xA9t\xC3\xA9"}}},
      {"value byte 0xFF", {{"a", "\xFF"}}, Pairs{{"a", "\xFF"}}},
      {"value with LF", {{"a", "x\ny"}}, kBadValue},
      {"value with CR", {{"a", "x\ry"}}, kBadValue},
      {"value with DEL", {{"a", "x\x7F"}}, kBadValue},
      {"value with NUL", {{"a", std::string("x\0", 2)}}, kBadValue},
      {"value with 0x1F", {{"a", "\x1F"}}, kBadValue},
      {"repeated names merge", {{"Accept", "a"}, {"accept", "b"}}, Pairs{{"accept", "a"}, {"accept", "b"}}},
      {"repeated names stay together", {{"Accept", "a"}, {"X", "1"}, {"ACCEPT", "b"}},
       Pairs{{"accept", "a"}, {"accept", "b"}, {"x", "1"}}},
  };
  for (const Case& c : cases) {
    const auto map = check_request_headers(c.input);
    if (const auto* message = std::get_if<std::string>(&c.outcome)) {
      ASSERT_FALSE(map) << c.label;
      EXPECT_EQ(map.error(), *message) << c.label;
    } else {
      ASSERT_TRUE(map) << c.label << ": " << map.error();
      EXPECT_EQ(map->entries(), std::get<Pairs>(c.outcome)) << c.label;
    }
  }
}

TEST(RemoteRequestChecks, BuildsOriginKeys) {
  struct Case {
    std::string url;
    OriginKey key;
  };
  const Case cases[] = {
      {"https://Example.COM/a", {"https", "example.com", 443}},
      {"https://example.com:443/b", {"https", "example.com", 443}},
      {"https://example.com:8443/", {"https", "example.com", 8443}},
      {"https://[::1]/", {"https", "[::1]", 443}},
      {"https://8.8.8.8:1/", {"https", "8.8.8.8", 1}},
      {"http://example.com/", {"http", "example.com", 80}},
      {"ws://example.com/", {"ws", "example.com", 80}},
      {"wss://example.com/", {"wss", "example.com", 443}},
      {"ftp://example.com/", {"ftp", "example.com", 21}},
      {"sc://EXAMPLE/", {"sc", "example", 443}},
      {"sc://EXAMPLE:99/", {"sc", "example", 99}},
      {"mailto:someone@example.com", {"mailto", "", 443}},
  };
  for (const Case& c : cases) {
    const auto url = base::parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(remote_origin_key(*url), c.key) << c.url;
  }
  EXPECT_NE(remote_origin_key(*base::parse_url("https://a.example/")),
            remote_origin_key(*base::parse_url("https://b.example/")));
}

}  // namespace
}  // namespace zarvi::web_access
