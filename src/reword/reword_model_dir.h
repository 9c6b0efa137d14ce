// Where the rewording model lives, and the six files that make it up. The page stages the files
// one by one; generation refuses to run until all six are there.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace zarvi::reword {

// Relative to the model folder, in the order every existence test walks them. Names compare byte
// for byte: they are also the only names the page may stage, so none can leave the folder.
inline constexpr std::array<std::string_view, 6> kRewordModelFiles{
    "config.json",    "generation_config.json", "special_tokens_map.json",
    "tokenizer.json", "tokenizer_config.json",  "onnx/model_q4.onnx",
};

inline constexpr std::string_view kRewordModelSubpath = "models/reword/smollm2-360m-instruct";

// The model folder inside the roaming application-data folder, or "app_data_dir: {e}" when that
// folder could not be resolved. Resolved anew on every call.
[[nodiscard]] Result<std::filesystem::path> reword_model_dir(const Result<std::filesystem::path>& app_data_dir);

// Whether `name` is one of kRewordModelFiles exactly.
[[nodiscard]] bool is_reword_model_file(std::string_view name) noexcept;

}  // namespace zarvi::reword
