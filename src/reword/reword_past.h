// The key-value cache of one generation. Its past length (positions held, the zero placeholder
// at position 0 included) travels beside it; each array is row-major [1, heads, past length,
// head size].
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "reword/ort/ort_handles.h"
#include "reword/reword_cache_shape.h"

namespace zarvi::reword {

// One key or value array. It holds either values of its own or the present output of the run that
// made it, read in place: a step hands its cache to the next one without copying it (the copy
// cost as much as the run on small models). A copy always holds values of its own.
class RewordPastArray {
 public:
  RewordPastArray() = default;
  explicit RewordPastArray(std::vector<float> values);
  // `values` lie inside `output`, which keeps them alive.
  RewordPastArray(ort::ValuePtr output, std::span<const float> values);

  RewordPastArray(const RewordPastArray& other);
  RewordPastArray& operator=(const RewordPastArray& other);
  RewordPastArray(RewordPastArray&& other) noexcept;
  RewordPastArray& operator=(RewordPastArray&& other) noexcept;
  ~RewordPastArray() = default;

  [[nodiscard]] std::span<const float> values() const noexcept { return values_; }
  [[nodiscard]] size_t size() const noexcept { return values_.size(); }
  // Replaces the values with `count` copies of `value`.
  void assign(size_t count, float value);

  friend bool operator==(const RewordPastArray& a, const RewordPastArray& b) {
    return std::ranges::equal(a.values_, b.values_);
  }
  friend bool operator==(const RewordPastArray& a, const std::vector<float>& b) {
    return std::ranges::equal(a.values_, b);
  }

 private:
  std::vector<float> own_;
  ort::ValuePtr output_;
  std::span<const float> values_;
};

struct RewordLayerPast {
  RewordPastArray key;
  RewordPastArray value;
};

struct RewordPast {
  std::vector<RewordLayerPast> layers;  // layer 0 first
};

// The cache a prefill starts from: past length 1, every layer's key and value all zeros.
[[nodiscard]] RewordPast reword_empty_past(const RewordCacheShape& shape);

}  // namespace zarvi::reword
