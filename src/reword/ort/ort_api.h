// The ONNX Runtime C API as this program uses it: one function table for the process and the
// conversion of the runtime's status objects into Result values that carry its own error text.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>

#include "base/result.h"

namespace zarvi::reword::ort {

// The API version we ask of the library. The table only grows, so a newer library answers it too.
inline constexpr uint32_t kApiVersion = 27;

// The runtime's function table; the process stops when the loaded library is older than kApiVersion.
[[nodiscard]] const OrtApi& api();

// Releases `status`; an error carries ONNX Runtime's message unchanged.
[[nodiscard]] Result<void> check(OrtStatus* status);

}  // namespace zarvi::reword::ort
