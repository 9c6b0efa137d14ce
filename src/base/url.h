// A URL record and the basic URL parser of the WHATWG URL Standard (no state override: setters
// are not needed here), with the serialiser and the getters the page-facing URL API exposes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

struct Url {
  // Members start empty. Written out (not defaulted) so that value-initialisation does not first
  // zero the whole record, which the parser would pay for on every call.
  Url() noexcept {}  // NOLINT(modernize-use-equals-default)

  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised: domain, "1.2.3.4", "[::1]", opaque or ""
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  // A URL has either an opaque path ("mailto:x") or a list of segments, kept serialised: "/"
  // before each segment ("/a/b" for {"a", "b"}, "" for none). A segment never holds a "/", so
  // the text and the list determine each other, and popping a segment is cutting at the last "/".
  std::optional<std::string> opaque_path;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const { return opaque_path.has_value(); }

  [[nodiscard]] std::string href() const;
  [[nodiscard]] std::string origin() const;  // "null" for opaque origins
  [[nodiscard]] std::string protocol() const;  // "https:"
  [[nodiscard]] std::string host_and_port() const;  // the API's `host`
  [[nodiscard]] std::string hostname() const;  // IPv6 with brackets, as the API gives it
  [[nodiscard]] std::string host_name() const;  // IPv6 without brackets, for address checks
  [[nodiscard]] std::string port_text() const;
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;
  [[nodiscard]] std::string hash() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  void append_host_and_port(std::string& out) const;
};

// The default port of a special scheme ("http" → 80), absent for "file" and other schemes.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);
[[nodiscard]] bool is_special_scheme(std::string_view scheme);

// `input` is UTF-8; ill-formed sequences are read as U+FFFD, as a browser's string would hold.
[[nodiscard]] Result<Url> parse_url(std::string_view input, const Url* base = nullptr);
[[nodiscard]] Result<Url> parse_url(std::string_view input, std::string_view base);

[[nodiscard]] inline std::string serialize(const Url& url) { return url.href(); }

}  // namespace zarvi::base
