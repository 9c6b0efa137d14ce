// Glob patterns over window, webview and page labels of the access table: "*" matches any run of
// bytes (also none), "?" exactly one byte, every other byte itself. A pattern without wildcards
// therefore matches only the identical label.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace zarvi::context {

class GlobPattern {
 public:
  // Fails on the syntax of richer globs ("[", "]", "{", "}", "\"), so that a pattern written for
  // one is never read literally and silently match something else.
  [[nodiscard]] static Result<GlobPattern> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::string& text() const { return pattern_; }

 private:
  explicit GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}

  std::string pattern_;
};

}  // namespace zarvi::context
