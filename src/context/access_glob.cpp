#include "context/access_glob.h"

namespace zarvi::context {

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  for (char c : pattern) {
    switch (c) {
      case '[':
      case ']':
      case '{':
      case '}':
      case '\\':
        return fail("unsupported glob syntax '" + std::string(1, c) + "' in pattern \"" +
                    std::string(pattern) + "\"");
      default:
        break;
    }
  }
  return GlobPattern(std::string(pattern));
}

// Greedy matching with one backtrack point: on a mismatch after a "*", let that star swallow one
// more byte. Linear in practice and never exponential.
bool GlobPattern::matches(std::string_view text) const {
  const std::string_view p = pattern_;
  std::size_t pi = 0;
  std::size_t ti = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (ti < text.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      star_text = ti;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == text[ti])) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace zarvi::context
