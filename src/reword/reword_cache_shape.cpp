/*
 * Derives the cache dimensions by matching input names and reading their declared shapes.
 */
#include "reword/reword_cache_shape.h"

#include <string_view>

namespace zarvi::reword {

RewordCacheShape reword_cache_shape(std::span<const ort::InputInfo> inputs) {
  RewordCacheShape shape;
  for (const ort::InputInfo& input : inputs) {
    const std::string_view name = input.name;
    if (!name.starts_with("past_key_values.") || !name.ends_with(".key")) continue;
    // Counted before the shape is looked at, so a layer without a usable shape still counts.
    ++shape.layer_count;
    if (!input.tensor_shape || input.tensor_shape->size() != 4) continue;
    const std::vector<int64_t>& dims = *input.tensor_shape;
    // Dimensions {-1, 5, -1, 64} set 5 and 64; a symbolic one keeps the earlier value.
    if (dims[1] > 0) shape.kv_heads = dims[1];
    if (dims[3] > 0) shape.head_size = dims[3];
  }
  return shape;
}

}  // namespace zarvi::reword
