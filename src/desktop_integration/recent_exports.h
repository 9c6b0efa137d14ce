// RecentExports: managed state of the graphical run: the canonical paths of the exports the page
// reported in this run, oldest first. Starts empty; the export commands fill it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/poisonable.h"

namespace zarvi::desktop_integration {

struct RecentExports {
  static constexpr std::size_t kLimit = 32;

  base::Poisonable<std::vector<std::filesystem::path>> paths;
};

}  // namespace zarvi::desktop_integration
