// The model half of loading a rewording engine: the ONNX Runtime session of a model file and the
// shape of its key-value cache. (The engine adds the tokenizer and keeps both.)
#pragma once

#include <filesystem>

#include "reword/ort/session.h"
#include "reword/reword_cache_shape.h"

namespace zarvi::reword {

struct RewordSession {
  ort::Session session;
  RewordCacheShape shape;
};

// Where a model folder keeps the merged decoder.
[[nodiscard]] std::filesystem::path reword_model_file(const std::filesystem::path& model_folder);

// Errors: "ort builder: {e}", "load model: {e}", or the refusal of a model without past-cache
// inputs, each as the page receives it.
[[nodiscard]] Result<RewordSession> reword_session_load(const std::filesystem::path& model_file);

}  // namespace zarvi::reword
