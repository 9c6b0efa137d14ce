// Semantic versions (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRE][+BUILD].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::context {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  bool operator==(const SemVer&) const = default;
};

[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// The dotted form, with "-pre" and "+build" when present.
[[nodiscard]] std::string to_string(const SemVer& version);

}  // namespace zarvi::context
