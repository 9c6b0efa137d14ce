// Whether the whole model is on disk: the six files of kRewordModelFiles, tested in list order.
#pragma once

#include <filesystem>

namespace zarvi::reword {

// True when every name exists under `model_dir` (its metadata can be read, links followed; a
// folder or an empty file counts). Stops at the first missing name. Creates and changes nothing.
[[nodiscard]] bool reword_probe(const std::filesystem::path& model_dir) noexcept;

}  // namespace zarvi::reword
