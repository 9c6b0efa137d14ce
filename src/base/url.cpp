#include "base/url.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/url_host.h"
#include "base/url_percent.h"
#include "base/url_scan.h"
#include "base/utf8.h"

namespace zarvi::base {

namespace {

// The special schemes and their default ports (URL Standard, "special scheme"); 0 = none.
constexpr std::array<std::pair<std::string_view, std::uint16_t>, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", 0}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_scheme_byte(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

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

// Bytes the preprocessing has to look at: C0 controls (tabs and newlines go) and non-ASCII
// (checked as UTF-8). Input without either, the common case, is parsed in place.
using ControlOrHigh = url_scan::ByteClass<0x20, false>;

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere; ill-formed
// UTF-8 reads as U+FFFD. The view is of `raw` or, when anything had to change, of `storage`.
std::string_view preprocess(std::string_view raw, std::string& storage) {
  std::size_t begin = 0;
  std::size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  const std::string_view text = raw.substr(begin, end - begin);
  const std::size_t first = ControlOrHigh::find(text, 0);
  if (first == text.size()) return text;
  const std::string_view rest = text.substr(first);
  // Three memchr scans: find_first_of would test the byte set once per byte.
  const bool strip = rest.find('\t') != std::string_view::npos || rest.find('\n') != std::string_view::npos ||
                     rest.find('\r') != std::string_view::npos;
  if (!strip && is_valid_utf8(rest)) return text;
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  }
  storage = utf8_lossy(kept);
  return storage;
}

// The first segment of a serialised path ("/C:/x" → "C:"); empty when there is none.
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const auto slash = path.find('/', 1);
  return path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
}

void shorten_path(std::string& path, bool file) {
  // A lone normalised drive letter ("/C:") stays.
  if (file && path.size() == 3 && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) return;
  if (!path.empty()) path.resize(path.rfind('/'));
}

enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
  File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

// In the path state, a run of these bytes is copied as it is, "/" included: nothing in it needs
// encoding, and without "." or "%" none of the segments it completes can be a dot segment.
using PathRunStop = url_scan::ByteClass<0x21, true, '"', '#', '%', '.', '<', '>', '?', '\\', '`', '{', '}'>;
// Inside one segment whose text has to be checked when it ends: stops at "/" as well.
using SegmentRunStop = url_scan::ByteClass<0x21, true, '"', '#', '<', '>', '?', '\\', '`', '{', '}', '/'>;
// An opaque path runs to "?" or "#"; only C0 controls and non-ASCII need encoding in it.
using OpaqueRunStop = url_scan::ByteClass<0x20, true, '?', '#'>;

constexpr std::size_t kNone = std::string::npos;

// The basic URL parser: one pass of the standard's state machine over the input. States that
// read a run of bytes the same way (path segments, query, fragment) take the run in one step,
// and every component is written straight into the URL record: no per-code-point buffer.
class Parser {
 public:
  Parser(std::string_view input, const Url* base, Url& url) : in_(input), base_(base), url_(url) {}

  Result<void> run() {
    for (;; ++p_) {
      const int c = p_ < in_.size() ? static_cast<unsigned char>(in_[p_]) : kEof;
      // Steps that "decrease pointer by 1" reprocess the same code point in the new state.
      const auto reprocess = [&] { --p_; };
      switch (state_) {
        case State::SchemeStart:
          if (is_alpha(c)) {
            state_ = State::Scheme;
          } else {
            state_ = State::NoScheme;
            reprocess();
          }
          break;
        case State::Scheme:
          if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            // Part of the scheme, read whole at ":".
            while (p_ + 1 < in_.size() && is_scheme_byte(static_cast<unsigned char>(in_[p_ + 1]))) ++p_;
          } else if (c == ':') {
            set_scheme(in_.substr(0, p_));
            for (char& ch : url_.scheme) ch = ascii_lower(ch);
            set_scheme_flags();
            if (file_) {
              state_ = State::File;
            } else if (special_ && base_ && base_->scheme == url_.scheme) {
              state_ = State::SpecialRelativeOrAuthority;
            } else if (special_) {
              state_ = State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
              state_ = State::PathOrAuthority;
              ++p_;
            } else {
              url_.opaque_path.emplace();
              state_ = State::OpaquePath;
            }
          } else {
            state_ = State::NoScheme;
            p_ = static_cast<std::size_t>(-1);  // start over from the first code point
          }
          break;
        case State::NoScheme:
          if (!base_ || (base_->has_opaque_path() && c != '#')) return fail("invalid URL");
          if (base_->has_opaque_path()) {
            set_scheme(base_->scheme);
            url_.opaque_path = base_->opaque_path;
            url_.query = base_->query;
            url_.fragment.emplace();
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
            enter_authority(p_ + 1);
          } else {
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::Relative:
          set_scheme(base_->scheme);
          if (c == '/' || (special_ && c == '\\')) {
            state_ = State::RelativeSlash;
          } else {
            copy_authority_from_base();
            url_.path = base_->path;
            url_.query = base_->query;
            if (!enter_query_or_fragment(c) && c != kEof) {
              url_.query.reset();
              shorten_path(url_.path, file_);
              state_ = State::Path;
              reprocess();
            }
          }
          break;
        case State::RelativeSlash:
          if (special_ && (c == '/' || c == '\\')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
          } else if (c == '/') {
            enter_authority(p_ + 1);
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
            enter_authority(p_);
            reprocess();
          }
          break;
        case State::Authority:
          if (c == '@') {
            read_userinfo(span());
            at_sign_seen_ = true;
            span_start_ = p_ + 1;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
            if (at_sign_seen_ && p_ == span_start_) return fail("invalid URL: missing host");
            p_ = span_start_ - 1;  // the host starts over where the userinfo ended
            state_ = State::Host;
          } else {
            p_ = skip_until(p_ + 1, [](char b) { return b == '@' || b == '/' || b == '?' || b == '#' || b == '\\'; }) - 1;  // part of the span; nothing to do per byte
          }
          break;
        case State::Host:
          if (c == ':' && !inside_brackets_) {
            if (p_ == span_start_) return fail("invalid URL: missing host");
            url_.host = ZARVI_TRY(parse_url_host(span(), host_kind()));
            state_ = State::Port;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
            if (special_ && p_ == span_start_) return fail("invalid URL: missing host");
            url_.host = ZARVI_TRY(parse_url_host(span(), host_kind()));
            state_ = State::PathStart;
            reprocess();
          } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            p_ = skip_until(p_ + 1, [](char b) {
                   return b == ':' || b == '/' || b == '?' || b == '#' || b == '\\' || b == '[' || b == ']';
                 }) - 1;
          }
          break;
        case State::Port:
          if (is_digit(c)) {
            port_digits_ = true;
            port_value_ = std::min<std::uint32_t>(port_value_ * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
            if (port_digits_) {
              if (port_value_ > 65535) return fail("invalid URL: port out of range");
              const auto fallback = default_port(url_.scheme);
              if (fallback && *fallback == port_value_) {
                url_.port.reset();
              } else {
                url_.port = static_cast<std::uint16_t>(port_value_);
              }
            }
            state_ = State::PathStart;
            reprocess();
          } else {
            return fail("invalid URL: invalid port");
          }
          break;
        case State::File:
          set_scheme("file");
          url_.host.emplace();
          if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
          } else if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (!enter_query_or_fragment(c) && c != kEof) {
              url_.query.reset();
              if (!starts_with_windows_drive_letter(rest())) {
                shorten_path(url_.path, file_);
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
            span_start_ = p_ + 1;
          } else {
            if (base_ && base_->scheme == "file") {
              url_.host = base_->host;
              const std::string_view drive = first_segment(base_->path);
              if (!starts_with_windows_drive_letter(rest()) && !base_->path.empty() &&
                  is_normalized_windows_drive_letter(drive)) {
                url_.path.push_back('/');
                url_.path.append(drive);
              }
            }
            state_ = State::Path;
            reprocess();
          }
          break;
        case State::FileHost:
          if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            const std::string_view buffer = span();
            reprocess();
            if (is_windows_drive_letter(buffer)) {
              // Not a host: the path state reads it as the drive letter segment.
              open_segment();
              url_.path.append(buffer);
              state_ = State::Path;
            } else if (buffer.empty()) {
              url_.host.emplace();
              state_ = State::PathStart;
            } else {
              auto host = ZARVI_TRY(parse_url_host(buffer, host_kind()));
              if (host == "localhost") host.clear();
              url_.host = std::move(host);
              state_ = State::PathStart;
            }
          }
          break;
        case State::PathStart:
          if (special_) {
            state_ = State::Path;
            if (c != '/' && c != '\\') reprocess();
          } else if (!enter_query_or_fragment(c) && c != kEof) {
            state_ = State::Path;
            if (c != '/') reprocess();
          }
          break;
        case State::Path: {
          const bool slash = c == '/' || (special_ && c == '\\');
          if (c == kEof || c == '?' || c == '#') {
            close_segment(slash);
            enter_query_or_fragment(c);
          } else {
            read_path();
          }
          break;
        }
        case State::OpaquePath:
          if (!enter_query_or_fragment(c) && c != kEof) {
            const std::size_t end = OpaqueRunStop::find(in_, p_ + 1);
            append_url_encoded<url_sets::C0Control>(*url_.opaque_path, in_.substr(p_, end - p_));
            p_ = end - 1;
          }
          break;
        case State::Query:
          if (c == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
          } else if (c != kEof) {
            const std::size_t end = std::min(in_.find('#', p_), in_.size());
            const std::string_view run = in_.substr(p_, end - p_);
            if (special_) {
              append_url_encoded<url_sets::SpecialQuery>(*url_.query, run);
            } else {
              append_url_encoded<url_sets::Query>(*url_.query, run);
            }
            p_ = end - 1;
          }
          break;
        case State::Fragment:
          if (c != kEof) {
            append_url_encoded<url_sets::Fragment>(*url_.fragment, in_.substr(p_));
            p_ = in_.size() - 1;
          }
          break;
      }
      if (p_ == in_.size()) break;  // EOF seen and not reprocessed
      if (p_ > in_.size() && p_ != static_cast<std::size_t>(-1)) break;
    }
    return {};
  }

 private:
  bool remaining_starts_with(char c) const { return p_ + 1 < in_.size() && in_[p_ + 1] == c; }
  std::string_view rest() const { return in_.substr(p_); }
  // What the standard's buffer would hold: the input from where the current component began.
  std::string_view span() const { return in_.substr(span_start_, p_ - span_start_); }
  HostKind host_kind() const { return special_ ? HostKind::Special : HostKind::Opaque; }

  void set_scheme(std::string_view scheme) {
    url_.scheme.assign(scheme);
    set_scheme_flags();
  }
  void set_scheme_flags() {
    special_ = is_special_scheme(url_.scheme);
    file_ = url_.scheme == "file";
  }

  void enter_authority(std::size_t start) {
    state_ = State::Authority;
    span_start_ = start;
  }

  // Userinfo before an "@": up to the first ":" the user name, after it the password; an "@"
  // seen before belongs to the text, encoded.
  void read_userinfo(std::string_view text) {
    if (at_sign_seen_) (password_token_seen_ ? url_.password : url_.username).append("%40");
    if (!password_token_seen_) {
      const auto colon = text.find(':');
      append_url_encoded<url_sets::Userinfo>(url_.username, text.substr(0, colon));
      if (colon == std::string_view::npos) return;
      password_token_seen_ = true;
      text.remove_prefix(colon + 1);
    }
    append_url_encoded<url_sets::Userinfo>(url_.password, text);
  }

  // The path state keeps the current segment open at the end of `url_.path`, starting at
  // `segment_start_` (its "/"), so a segment is written once and only checked when it ends.
  void open_segment() {
    if (segment_start_ != kNone) return;
    segment_start_ = url_.path.size();
    url_.path.push_back('/');
  }

  void close_segment(bool slash) {
    open_segment();
    std::string& path = url_.path;
    const std::string_view segment = std::string_view(path).substr(segment_start_ + 1);
    if (is_double_dot(segment)) {
      path.resize(segment_start_);
      shorten_path(path, file_);
      if (!slash) path.push_back('/');
    } else if (is_single_dot(segment)) {
      path.resize(segment_start_);
      if (!slash) path.push_back('/');
    } else if (file_ && segment_start_ == 0 && is_windows_drive_letter(segment)) {
      path[2] = ':';
    }
    segment_start_ = kNone;
  }

  // The index of the first byte from `from` on for which `stop` holds, or the input's end.
  template <typename Stop>
  std::size_t skip_until(std::size_t from, Stop stop) const {
    while (from < in_.size() && !stop(in_[from])) ++from;
    return from;
  }

  bool is_slash(char c) const { return c == '/' || (special_ && c == '\\'); }

  // The path state from the current byte up to the "?", "#" or end that ends the path (the
  // main loop then sees that byte in this state). Segments end at each slash; runs of bytes are
  // copied or encoded whole.
  void read_path() {
    std::string& path = url_.path;
    const std::size_t size = in_.size();
    std::size_t q = p_;
    while (q < size) {
      const char c = in_[q];
      if (c == '?' || c == '#') break;
      if (is_slash(c)) {
        close_segment(true);
        ++q;
        continue;
      }
      const bool segment_empty = segment_start_ == kNone || path.size() == segment_start_ + 1;
      if (segment_empty && c == '.') {
        // "./" and "../" leave nothing to write: the second only drops the last segment.
        const bool single = q + 1 < size && is_slash(in_[q + 1]);
        const bool dots = !single && q + 2 < size && in_[q + 1] == '.' && is_slash(in_[q + 2]);
        if (single || dots) {
          if (segment_start_ != kNone) path.resize(segment_start_);
          segment_start_ = kNone;
          if (dots) shorten_path(path, file_);
          q += single ? 2 : 3;
          continue;
        }
      }
      open_segment();
      const auto byte = static_cast<unsigned char>(c);
      std::size_t end;
      if (url_sets::Path::kTable[byte]) {
        // A run of bytes to encode ("?" and "#" end the path instead).
        end = q + 1;
        while (end < size && url_sets::Path::kTable[static_cast<unsigned char>(in_[end])] && in_[end] != '?' &&
               in_[end] != '#') {
          ++end;
        }
        append_url_encoded<url_sets::Path>(path, in_.substr(q, end - q));
      } else if (segment_empty && !(file_ && segment_start_ == 0) && c != '.' && c != '%' && c != '\\') {
        // Whole plain segments: none is a dot segment, so each "/" in the run just starts the
        // next one. (The first segment of a file path may be a drive letter: not taken here.)
        end = PathRunStop::find(in_, q + 1);
        const std::string_view run = in_.substr(q, end - q);
        const std::size_t at = path.size();
        path.append(run);
        if (const auto last_slash = run.rfind('/'); last_slash != std::string_view::npos) {
          segment_start_ = at + last_slash;
        }
      } else {
        // The rest of this segment up to its end or a byte to encode; checked when it ends.
        end = SegmentRunStop::find(in_, q + 1);
        path.append(in_.substr(q, end - q));
      }
      q = end;
    }
    p_ = q - 1;
  }

  // "?" starts the query and "#" the fragment, both empty so far; false for any other code point.
  bool enter_query_or_fragment(int c) {
    if (c == '?') {
      url_.query.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      url_.fragment.emplace();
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

  std::string_view in_;
  const Url* base_;
  Url& url_;
  State state_ = State::SchemeStart;
  std::size_t p_ = 0;
  std::size_t span_start_ = 0;
  std::size_t segment_start_ = kNone;
  std::uint32_t port_value_ = 0;
  bool port_digits_ = false;
  bool special_ = false;
  bool file_ = false;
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
  switch (scheme.size()) {
    case 2: return scheme == "ws";
    case 3: return scheme == "ftp" || scheme == "wss";
    case 4: return scheme == "http" || scheme == "file";
    case 5: return scheme == "https";
    default: return false;
  }
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out;
  out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) + path.size() +
              (opaque_path ? opaque_path->size() : 0) + (query ? query->size() : 0) +
              (fragment ? fragment->size() : 0) + 16);
  out.append(scheme);
  out.push_back(':');
  if (host) {
    out.append("//");
    if (!username.empty() || !password.empty()) {
      out.append(username);
      if (!password.empty()) {
        out.push_back(':');
        out.append(password);
      }
      out.push_back('@');
    }
    append_host_and_port(out);
  } else if (!opaque_path && path.size() > 1 && path[1] == '/') {
    // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
    out.append("/.");
  }
  out.append(opaque_path ? *opaque_path : path);
  if (query) {
    out.push_back('?');
    out.append(*query);
  }
  if (fragment) {
    out.push_back('#');
    out.append(*fragment);
  }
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
  std::string out = scheme + "://";
  append_host_and_port(out);
  return out;
}

std::string Url::protocol() const { return scheme + ":"; }

void Url::append_host_and_port(std::string& out) const {
  if (!host) return;
  out.append(*host);
  if (port) {
    out.push_back(':');
    out.append(std::to_string(*port));
  }
}

std::string Url::host_and_port() const {
  std::string out;
  append_host_and_port(out);
  return out;
}

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::host_name() const {
  const std::string name = hostname();
  if (name.size() >= 2 && name.front() == '[') return name.substr(1, name.size() - 2);
  return name;
}

std::string Url::port_text() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const { return opaque_path ? *opaque_path : path; }

std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

Result<Url> parse_url(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view text = preprocess(input, storage);
  // One record, filled in place and returned by every path (no move of the record at the end).
  Result<Url> url(std::in_place);
  if (auto parsed = Parser(text, base, *url).run(); !parsed) url = fail(std::move(parsed).error());
  return url;
}

Result<Url> parse_url(std::string_view input, std::string_view base) {
  const auto base_url = parse_url(base);
  if (!base_url) return fail(base_url.error());
  return parse_url(input, &*base_url);
}

}  // namespace zarvi::base
