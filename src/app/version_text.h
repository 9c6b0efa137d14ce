// The text that -V and --version print.
#pragma once

#include <string_view>

#include "context/identity.h"
#include "context/version.h"

namespace zarvi::app {

// A fixed text of the program, not read from the context, so it stays the same whatever a
// context holds; it is spelled from the same package version, and the build breaks if it drifts
// from the product name.
inline constexpr std::string_view kVersionText = "Zarvi " ZARVI_VERSION "\n";

static_assert(kVersionText.size() == context::kProductName.size() + 1 + context::kVersion.size() + 1 &&
              kVersionText.starts_with(context::kProductName) &&
              kVersionText.substr(context::kProductName.size()).starts_with(' ') &&
              kVersionText.substr(context::kProductName.size() + 1).starts_with(context::kVersion) &&
              kVersionText.ends_with('\n'));

}  // namespace zarvi::app
