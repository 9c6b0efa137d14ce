/*
 * Wraps CPU buffers as runtime tensors and reads float tensors back without copying their
 * elements. On the way in, the element count is worked out from the shape and compared with the
 * data before the runtime sees either. The owning makers keep the vector inside the tensor, while
 * the borrowing one stores no buffer. On the way out, the kind and element type are checked before
 * the untyped data pointer is cast.
 */
#include "reword/ort/tensor.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zarvi::reword::ort {

namespace {

// The element count a shape asks for; nothing for a negative dimension or an overflow.
std::optional<size_t> element_count(std::span<const int64_t> shape) {
  // Starting at 1 makes an empty shape, a scalar, ask for one element. The shape {1, 5, 3, 64}
  // asks for 960.
  size_t count = 1;
  for (int64_t dim : shape) {
    if (dim < 0) return std::nullopt;
    // Dividing first finds the overflow before the multiplication could wrap. A zero dimension
    // skips the division and makes the count 0, yet later dimensions are still checked for being
    // negative.
    if (dim != 0 && count > SIZE_MAX / static_cast<size_t>(dim)) return std::nullopt;
    count *= static_cast<size_t>(dim);
  }
  return count;
}

std::string shape_text(std::span<const int64_t> shape) {
  std::string text = "[";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  return text + "]";
}

}  // namespace

template <class T>
Result<ValuePtr> Tensor::value_over(std::span<const T> data, std::span<const int64_t> shape,
                                   ONNXTensorElementDataType type) {
  const std::optional<size_t> wanted = element_count(shape);
  if (!wanted) return fail("invalid shape " + shape_text(shape));
  // With shape {1, 3} and two values this answers "expected 3 values, got 2".
  if (*wanted != data.size()) {
    return fail("expected " + std::to_string(*wanted) + " values, got " + std::to_string(data.size()));
  }
  OrtMemoryInfo* raw_info = nullptr;
  ZARVI_TRY(check(api().CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &raw_info)));
  const MemoryInfoPtr info(raw_info);
  // The length passed below is in bytes, not elements: three int64 values give 24.
  OrtValue* raw_value = nullptr;
  // The runtime takes a mutable pointer for any tensor; it only reads an input.
  ZARVI_TRY(check(api().CreateTensorWithDataAsOrtValue(info.get(), const_cast<T*>(data.data()), data.size() * sizeof(T),
                                                       shape.data(), shape.size(), type, &raw_value)));
  return ValuePtr(raw_value);
}

template <class T>
Result<Tensor> Tensor::over(std::vector<T> data, std::vector<int64_t> shape, ONNXTensorElementDataType type) {
  // Built while the data is still in the parameter. If this fails, the vector is simply destroyed
  // and no tensor exists.
  ValuePtr value = ZARVI_TRY(value_over(std::span<const T>(data), std::span<const int64_t>(shape), type));
  // Moving the vector keeps its heap buffer, which the value points into.
  return Tensor(Buffer(std::move(data)), std::move(value));
}

// The element type constant has to match the vector's type, because the runtime sees only an
// untyped pointer and a byte length.
Result<Tensor> Tensor::of_int64(std::vector<int64_t> data, std::vector<int64_t> shape) {
  return over(std::move(data), std::move(shape), ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
}

Result<Tensor> Tensor::of_float(std::vector<float> data, std::vector<int64_t> shape) {
  return over(std::move(data), std::move(shape), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
}

Result<Tensor> Tensor::borrowing_float(std::span<const float> data, std::vector<int64_t> shape) {
  ValuePtr value = ZARVI_TRY(value_over(data, std::span<const int64_t>(shape), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT));
  // The empty buffer marks data owned elsewhere, so destroying this tensor leaves the caller's
  // floats alone.
  return Tensor(Buffer(), std::move(value));
}

Result<FloatTensorView> read_float_tensor(const OrtValue& value) {
  int is_tensor = 0;
  ZARVI_TRY(check(api().IsTensor(&value, &is_tensor)));
  if (is_tensor == 0) return fail("the value is not a tensor");
  OrtTensorTypeAndShapeInfo* raw_info = nullptr;
  ZARVI_TRY(check(api().GetTensorTypeAndShape(&value, &raw_info)));
  // This description is a separate object that has to be released, unlike the one cast from a type
  // info, which belongs to that type info.
  const TensorInfoPtr info(raw_info);
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  ZARVI_TRY(check(api().GetTensorElementType(info.get(), &type)));
  // Has to come before the cast to float below, which would otherwise reinterpret other element
  // types.
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return fail("tensor element type " + std::to_string(static_cast<int>(type)) + " is not float");
  }
  size_t rank = 0;
  ZARVI_TRY(check(api().GetDimensionsCount(info.get(), &rank)));
  std::vector<int64_t> shape(rank);
  ZARVI_TRY(check(api().GetDimensions(info.get(), shape.data(), rank)));
  size_t count = 0;
  ZARVI_TRY(check(api().GetTensorShapeElementCount(info.get(), &count)));
  // Stays null for a tensor without elements, which gives an empty span while the shape is still
  // reported.
  const float* data = nullptr;
  if (count > 0) {
    void* raw_data = nullptr;
    // The runtime has no const accessor; the data is only read.
    ZARVI_TRY(check(api().GetTensorMutableData(const_cast<OrtValue*>(&value), &raw_data)));
    data = static_cast<const float*>(raw_data);
  }
  return FloatTensorView{.data = std::span<const float>(data, count), .shape = std::move(shape)};
}

}  // namespace zarvi::reword::ort
