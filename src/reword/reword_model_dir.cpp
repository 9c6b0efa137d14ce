/*
 * Builds the model folder's path and tests names against the fixed file list.
 */
#include "reword/reword_model_dir.h"

#include <algorithm>
#include <string>

namespace zarvi::reword {

Result<std::filesystem::path> reword_model_dir(const Result<std::filesystem::path>& app_data_dir) {
  if (!app_data_dir) return fail("app_data_dir: " + app_data_dir.error());
  return *app_data_dir / kRewordModelSubpath;
}

bool is_reword_model_file(std::string_view name) noexcept {
  // The subfolder is part of the name: "onnx/model_q4.onnx" matches, "model_q4.onnx" does not.
  return std::ranges::find(kRewordModelFiles, name) != kRewordModelFiles.end();
}

}  // namespace zarvi::reword
