#include "base/url.h"

#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/url_host.h"
#include "base/url_percent.h"
#include "base/utf8.h"

namespace zarvi::base {

namespace {

// The special schemes and their default ports (URL Standard, "special scheme"); 0 = none.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", 0}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string preprocess(std::string_view raw) {
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (char c : raw.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return utf8_lossy(out);
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
  File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

Result<std::string> host_of(std::string_view buffer, const Url& url) {
  return parse_url_host(buffer, url.is_special() ? HostKind::Special : HostKind::Opaque);
}

class Parser {
 public:
  Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run() {
    for (;; ++p_) {
      const int c = p_ < in_.size() ? static_cast<unsigned char>(in_[p_]) : kEof;
      // Steps that "decrease pointer by 1" reprocess the same code point in the new state.
      const auto reprocess = [&] { --p_; };
      switch (state_) {
        case State::SchemeStart:
          if (is_alpha(c)) {
            buffer_.push_back(ascii_lower(static_cast<char>(c)));
            state_ = State::Scheme;
          } else {
            state_ = State::NoScheme;
            reprocess();
          }
          break;
        case State::Scheme:
          if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_.push_back(ascii_lower(static_cast<char>(c)));
          } else if (c == ':') {
            url_.scheme = std::exchange(buffer_, {});
            if (url_.scheme == "file") {
              state_ = State::File;
            } else if (url_.is_special() && base_ && base_->scheme == url_.scheme) {
              state_ = State::SpecialRelativeOrAuthority;
            } else if (url_.is_special()) {
              state_ = State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
              state_ = State::PathOrAuthority;
              ++p_;
            } else {
              url_.opaque_path = "";
              state_ = State::OpaquePath;
            }
          } else {
            buffer_.clear();
            state_ = State::NoScheme;
            p_ = static_cast<std::size_t>(-1);  // start over from the first code point
          }
          break;
        case State::NoScheme:
          if (!base_ || (base_->has_opaque_path() && c != '#')) return fail("invalid URL");
          if (base_->has_opaque_path()) {
            url_.scheme = base_->scheme;
            url_.opaque_path = base_->opaque_path;
            url_.query = base_->query;
            url_.fragment = "";
            state_ = State::Fragment;
          } else {
            state_ = base_->scheme != "file" ? State::Relative : State::File;
            reprocess();
          }
          break;
        case State::SpecialRelativeOrAuthority:
          if (c == '/' && remaining_starts_with('/')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
            ++p_;
          } else {
            state_ = State::Relative;
            reprocess();
          }
          break;
        case State::PathOrAuthority:
          if (c == '/') {
            state_ = State::Authority;
          } else {
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::Relative:
          url_.scheme = base_->scheme;
          if (c == '/' || (url_.is_special() && c == '\\')) {
            state_ = State::RelativeSlash;
          } else {
            copy_authority_from_base();
            url_.path = base_->path;
            url_.query = base_->query;
            if (!enter_query_or_fragment(c) && c != kEof) {
              url_.query.reset();
              shorten_path(url_);
              state_ = State::Path;
              reprocess();
            }
          }
          break;
        case State::RelativeSlash:
          if (url_.is_special() && (c == '/' || c == '\\')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
          } else if (c == '/') {
            state_ = State::Authority;
          } else {
            copy_authority_from_base();
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::SpecialAuthoritySlashes:
          state_ = State::SpecialAuthorityIgnoreSlashes;
          if (c == '/' && remaining_starts_with('/')) {
            ++p_;
          } else {
            reprocess();
          }
          break;
        case State::SpecialAuthorityIgnoreSlashes:
          if (c != '/' && c != '\\') {
            state_ = State::Authority;
            reprocess();
          }
          break;
        case State::Authority:
          if (c == '@') {
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (char b : buffer_) {
              if (b == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
              }
              append_url_encoded(password_token_seen_ ? url_.password : url_.username,
                                 std::string_view(&b, 1), UrlEncodeSet::Userinfo);
            }
            buffer_.clear();
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
            if (at_sign_seen_ && buffer_.empty()) return fail("invalid URL: missing host");
            p_ -= buffer_.size() + 1;
            buffer_.clear();
            state_ = State::Host;
          } else {
            buffer_.push_back(static_cast<char>(c));
          }
          break;
        case State::Host:
          if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return fail("invalid URL: missing host");
            url_.host = ZARVI_TRY(host_of(buffer_, url_));
            buffer_.clear();
            state_ = State::Port;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
            reprocess();
            if (url_.is_special() && buffer_.empty()) return fail("invalid URL: missing host");
            url_.host = ZARVI_TRY(host_of(buffer_, url_));
            buffer_.clear();
            state_ = State::PathStart;
          } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            buffer_.push_back(static_cast<char>(c));
          }
          break;
        case State::Port:
          if (is_digit(c)) {
            buffer_.push_back(static_cast<char>(c));
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
            if (!buffer_.empty()) {
              std::uint32_t port = 0;
              for (char d : buffer_) {
                port = port * 10 + static_cast<std::uint32_t>(d - '0');
                if (port > 65535) return fail("invalid URL: port out of range");
              }
              const auto fallback = default_port(url_.scheme);
              if (fallback && *fallback == port) {
                url_.port.reset();
              } else {
                url_.port = static_cast<std::uint16_t>(port);
              }
              buffer_.clear();
            }
            state_ = State::PathStart;
            reprocess();
          } else {
            return fail("invalid URL: invalid port");
          }
          break;
        case State::File:
          url_.scheme = "file";
          url_.host = "";
          if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
          } else if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (!enter_query_or_fragment(c) && c != kEof) {
              url_.query.reset();
              if (!starts_with_windows_drive_letter(rest())) {
                shorten_path(url_);
              } else {
                url_.path.clear();
              }
              state_ = State::Path;
              reprocess();
            }
          } else {
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::FileSlash:
          if (c == '/' || c == '\\') {
            state_ = State::FileHost;
          } else {
            if (base_ && base_->scheme == "file") {
              url_.host = base_->host;
              if (!starts_with_windows_drive_letter(rest()) && !base_->path.empty() &&
                  is_normalized_windows_drive_letter(base_->path[0])) {
                url_.path.push_back(base_->path[0]);
              }
            }
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::FileHost:
          if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            reprocess();
            if (is_windows_drive_letter(buffer_)) {
              // The buffer is kept: the path state reads it as the drive letter segment.
              state_ = State::Path;
            } else if (buffer_.empty()) {
              url_.host = "";
              state_ = State::PathStart;
            } else {
              auto host = ZARVI_TRY(host_of(buffer_, url_));
              if (host == "localhost") host.clear();
              url_.host = std::move(host);
              buffer_.clear();
              state_ = State::PathStart;
            }
          } else {
            buffer_.push_back(static_cast<char>(c));
          }
          break;
        case State::PathStart:
          if (url_.is_special()) {
            state_ = State::Path;
            if (c != '/' && c != '\\') reprocess();
          } else if (!enter_query_or_fragment(c) && c != kEof) {
            state_ = State::Path;
            if (c != '/') reprocess();
          }
          break;
        case State::Path: {
          const bool slash = c == '/' || (url_.is_special() && c == '\\');
          if (c == kEof || slash || c == '?' || c == '#') {
            if (is_double_dot(buffer_)) {
              shorten_path(url_);
              if (!slash) url_.path.emplace_back();
            } else if (is_single_dot(buffer_) && !slash) {
              url_.path.emplace_back();
            } else if (!is_single_dot(buffer_)) {
              if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
              }
              url_.path.push_back(buffer_);
            }
            buffer_.clear();
            enter_query_or_fragment(c);
          } else {
            append_url_encoded(buffer_, byte(c), UrlEncodeSet::Path);
          }
          break;
        }
        case State::OpaquePath:
          if (!enter_query_or_fragment(c) && c != kEof) {
            append_url_encoded(*url_.opaque_path, byte(c), UrlEncodeSet::C0Control);
          }
          break;
        case State::Query:
          if (c == '#') {
            url_.fragment = "";
            state_ = State::Fragment;
          } else if (c != kEof) {
            append_url_encoded(*url_.query, byte(c),
                               url_.is_special() ? UrlEncodeSet::SpecialQuery : UrlEncodeSet::Query);
          }
          break;
        case State::Fragment:
          if (c != kEof) append_url_encoded(*url_.fragment, byte(c), UrlEncodeSet::Fragment);
          break;
      }
      if (p_ == in_.size()) break;  // EOF seen and not reprocessed
      if (p_ > in_.size() && p_ != static_cast<std::size_t>(-1)) break;
    }
    return std::move(url_);
  }

 private:
  bool remaining_starts_with(char c) const { return p_ + 1 < in_.size() && in_[p_ + 1] == c; }
  std::string_view rest() const { return std::string_view(in_).substr(p_); }
  std::string_view byte(int c) {
    byte_ = static_cast<char>(c);
    return std::string_view(&byte_, 1);
  }

  // "?" starts the query and "#" the fragment, both empty so far; false for any other code point.
  bool enter_query_or_fragment(int c) {
    if (c == '?') {
      url_.query = "";
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment = "";
      state_ = State::Fragment;
    } else {
      return false;
    }
    return true;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::string in_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::string buffer_;
  std::size_t p_ = 0;
  char byte_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& [name, port] : kSpecialSchemes) {
    if (name == scheme) return port == 0 ? std::nullopt : std::optional<std::uint16_t>(port);
  }
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  for (const auto& entry : kSpecialSchemes) {
    if (entry.first == scheme) return true;
  }
  return false;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_and_port();
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    if (!opaque_path && path.empty()) return "null";
    const auto inner = parse_url(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme == "file") return "null";
  return scheme + "://" + host_and_port();
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host_and_port() const {
  if (!host) return "";
  return port ? *host + ":" + std::to_string(*port) : *host;
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::host_name() const {
  const std::string name = hostname();
  if (name.size() >= 2 && name.front() == '[') return name.substr(1, name.size() - 2);
  return name;
}

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

Result<Url> parse_url(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

Result<Url> parse_url(std::string_view input, std::string_view base) {
  const auto base_url = parse_url(base);
  if (!base_url) return fail(base_url.error());
  return parse_url(input, &*base_url);
}

}  // namespace zarvi::base
