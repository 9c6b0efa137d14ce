/*
 * Sorts addresses by plain text tests: whether a window address brings its own scheme or belongs
 * under the application origin, and whether a request path is reserved for command calls or for
 * their answers.
 */
#include "shell/app_origin.h"

namespace zarvi::shell {

namespace {

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
bool has_scheme(std::string_view url) noexcept {
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (url.empty() || !is_alpha(url.front())) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return true;
    // Such a character before the first colon rules a scheme out: `index.html?a:b` stops at `?`
    // and counts as a page.
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string resolve_window_url(std::string_view url) {
  if (has_scheme(url)) return std::string(url);
  std::string resolved(kAppOrigin);
  if (!url.starts_with('/')) resolved.push_back('/');
  resolved.append(url);
  return resolved;
}

bool is_ipc_path(std::string_view path) noexcept { return path.starts_with(kIpcPathPrefix); }

bool is_ipc_answer_path(std::string_view path) noexcept { return path.starts_with(kIpcAnswerPathPrefix); }

}  // namespace zarvi::shell
