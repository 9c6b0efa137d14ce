/*
 * Keeps the cache arrays of a generation, each a span over an owned vector or over a run's output.
 * Copying and moving must leave that span on storage the same object holds.
 */
#include "reword/reword_past.h"

#include <utility>

namespace zarvi::reword {

// Moving a vector keeps its heap buffer, so the span stays on it.
RewordPastArray::RewordPastArray(std::vector<float> values) : own_(std::move(values)), values_(own_) {}

RewordPastArray::RewordPastArray(ort::ValuePtr output, std::span<const float> values)
    : output_(std::move(output)), values_(values) {}

RewordPastArray::RewordPastArray(const RewordPastArray& other)
    : RewordPastArray(std::vector<float>(other.values_.begin(), other.values_.end())) {}

RewordPastArray& RewordPastArray::operator=(const RewordPastArray& other) {
  // The copy is complete before anything here changes, so a failed allocation leaves the old
  // values in place.
  if (this != &other) *this = RewordPastArray(other);
  return *this;
}

// Moving a span only copies it, so the source's is emptied by hand; otherwise it would still view
// a buffer this object now owns.
RewordPastArray::RewordPastArray(RewordPastArray&& other) noexcept
    : own_(std::move(other.own_)), output_(std::move(other.output_)), values_(std::exchange(other.values_, {})) {}

RewordPastArray& RewordPastArray::operator=(RewordPastArray&& other) noexcept {
  if (this != &other) {
    own_ = std::move(other.own_);
    output_ = std::move(other.output_);
    values_ = std::exchange(other.values_, {});
  }
  return *this;
}

void RewordPastArray::assign(size_t count, float value) { *this = RewordPastArray(std::vector<float>(count, value)); }

RewordPast reword_empty_past(const RewordCacheShape& shape) {
  // At past length 1 an array holds heads times head size values: 3 heads of 64 make 192 zeros.
  const std::vector<float> zeros(static_cast<size_t>(shape.kv_heads * shape.head_size), 0.0f);
  RewordPast past;
  past.layers.reserve(shape.layer_count);
  for (uint64_t i = 0; i < shape.layer_count; ++i) {
    past.layers.push_back(RewordLayerPast{.key = RewordPastArray(zeros), .value = RewordPastArray(zeros)});
  }
  return past;
}

}  // namespace zarvi::reword
