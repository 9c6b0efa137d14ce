/*
 * Builds the package record from the build's constants, parsing the version text first so that a
 * malformed one throws before any record exists.
 */
#include "context/package_info.h"

#include <stdexcept>

#include "context/identity.h"

namespace zarvi::context {

PackageInfo make_package_info() {
  Result<SemVer> version = parse_semver(kVersion);
  if (!version) throw std::logic_error("package version: " + version.error());
  return PackageInfo{
      .name = std::string(kProductName),
      .version = std::move(*version),
      .authors = "",
      .description = "",
      .build_package_name = "zarvi-desktop",
  };
}

}  // namespace zarvi::context
