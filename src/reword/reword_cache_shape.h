// The three dimensions of a merged decoder's key-value cache, read from the model's inputs.
#pragma once

#include <cstdint>
#include <span>

#include "reword/ort/session.h"

namespace zarvi::reword {

struct RewordCacheShape {
  uint64_t layer_count = 0;
  int64_t kv_heads = 5;
  int64_t head_size = 64;
};

// Counts the inputs named "past_key_values.*.key" and takes dimensions 1 and 3 of each
// four-dimensional one when they are positive; later inputs overwrite earlier ones. A layer count
// of 0 means the model is not a merged decoder.
[[nodiscard]] RewordCacheShape reword_cache_shape(std::span<const ort::InputInfo> inputs);

}  // namespace zarvi::reword
