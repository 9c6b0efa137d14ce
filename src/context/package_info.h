// The package information of the build: name, semantic version, authors, description.
#pragma once

#include <string>

#include "context/semver.h"

namespace zarvi::context {

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;      // empty, not absent
  std::string description;  // empty, not absent
  std::string build_package_name;
};

// Parses the version text; a constant that does not parse is a broken build and throws
// std::logic_error, which the context thread reports as a panic.
[[nodiscard]] PackageInfo make_package_info();

}  // namespace zarvi::context
