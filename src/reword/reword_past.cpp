#include "reword/reword_past.h"

namespace zarvi::reword {

RewordPast reword_empty_past(const RewordCacheShape& shape) {
  const std::vector<float> zeros(static_cast<size_t>(shape.kv_heads * shape.head_size), 0.0f);
  RewordPast past;
  past.layers.reserve(shape.layer_count);
  for (uint64_t i = 0; i < shape.layer_count; ++i) past.layers.push_back(RewordLayerPast{.key = zeros, .value = zeros});
  return past;
}

}  // namespace zarvi::reword
