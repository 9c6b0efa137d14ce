// The key-value cache of one generation. Its past length (positions held, the zero placeholder
// at position 0 included) travels beside it; each array is row-major [1, heads, past length,
// head size].
#pragma once

#include <vector>

#include "reword/reword_cache_shape.h"

namespace zarvi::reword {

struct RewordLayerPast {
  std::vector<float> key;
  std::vector<float> value;
};

struct RewordPast {
  std::vector<RewordLayerPast> layers;  // layer 0 first
};

// The cache a prefill starts from: past length 1, every layer's key and value all zeros.
[[nodiscard]] RewordPast reword_empty_past(const RewordCacheShape& shape);

}  // namespace zarvi::reword
