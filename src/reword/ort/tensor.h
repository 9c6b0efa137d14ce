// A tensor over a CPU buffer that it owns (or that its maker keeps alive): the runtime reads the
// buffer in place, so the buffer lives at least as long as the tensor. The element count is
// checked against the shape here, because the runtime silently accepts a buffer longer than the
// shape.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "reword/ort/ort_handles.h"

namespace zarvi::reword::ort {

class Tensor {
 public:
  // An error when the data does not hold exactly the shape's element count ("expected {n} values,
  // got {m}") or when the runtime refuses the tensor (its own text).
  [[nodiscard]] static Result<Tensor> of_int64(std::vector<int64_t> data, std::vector<int64_t> shape);
  [[nodiscard]] static Result<Tensor> of_float(std::vector<float> data, std::vector<int64_t> shape);
  // The same over data that the caller keeps alive, unchanged, for as long as the tensor lives.
  [[nodiscard]] static Result<Tensor> borrowing_float(std::span<const float> data, std::vector<int64_t> shape);

  [[nodiscard]] const OrtValue* value() const noexcept { return value_.get(); }

 private:
  using Buffer = std::variant<std::monostate, std::vector<int64_t>, std::vector<float>>;

  template <class T>
  [[nodiscard]] static Result<Tensor> over(std::vector<T> data, std::vector<int64_t> shape,
                                           ONNXTensorElementDataType type);
  template <class T>
  [[nodiscard]] static Result<ValuePtr> value_over(std::span<const T> data, std::span<const int64_t> shape,
                                                   ONNXTensorElementDataType type);
  Tensor(Buffer buffer, ValuePtr value) : buffer_(std::move(buffer)), value_(std::move(value)) {}

  Buffer buffer_;  // declared first: destroyed after the value that points into it
  ValuePtr value_;
};

// A float tensor's data and shape as the runtime holds them; valid while the value lives.
struct FloatTensorView {
  std::span<const float> data;
  std::vector<int64_t> shape;
};

// An error (our text) when the value is not a tensor of 32-bit floats.
[[nodiscard]] Result<FloatTensorView> read_float_tensor(const OrtValue& value);

}  // namespace zarvi::reword::ort
