// Staging one model file: the name the page sends in the header `x-file`, and the write itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::reword {

// The file name from the header `x-file` (absent: nullopt). "missing header x-file" when it is
// absent or holds a byte other than tab and 0x20..0x7E; "not a reword model file: {name}" when it
// is not exactly one of kRewordModelFiles.
[[nodiscard]] Result<std::string> reword_file_name(std::optional<std::string_view> header);

// Writes `bytes` as `name` (one of kRewordModelFiles) under `model_dir`, creating the missing
// folders ("mkdir {path}: {e}"). The bytes go to a temporary file beside the target that is
// renamed over it, so a write that fails part-way never leaves a file that counts as staged; any
// failure removes the temporary file and answers "write {path}: {e}". The temporary file is locked
// while it is written; first, the unlocked ones that killed stagings left in the model folder and
// its "onnx" folder are removed.
[[nodiscard]] Result<void> reword_write_model_file(const std::filesystem::path& model_dir, std::string_view name,
                                                   std::string_view bytes);

}  // namespace zarvi::reword
