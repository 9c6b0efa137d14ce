// Removing the staged model: the folder with everything in it, then the "reword" and "models"
// folders above it when nothing else lies in them.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace zarvi::reword {

// Removes `model_dir` when its metadata can be read ("remove {path}: {e}" on failure, and nothing
// above it is touched then), then its parent and grandparent, each only if empty, stopping quietly
// at the first that stays. The engine is dropped from the cache by the caller, before this.
[[nodiscard]] Result<void> reword_remove_model_dir(const std::filesystem::path& model_dir);

}  // namespace zarvi::reword
