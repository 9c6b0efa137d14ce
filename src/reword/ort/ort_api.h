// The ONNX Runtime C API as this program uses it: one function table for the process and the
// conversion of the runtime's status objects into Result values that carry its own error text.
#pragma once

#include <onnxruntime_c_api.h>

#include <cstdint>

#include "base/result.h"

namespace zarvi::reword::ort {

// The API version we ask of the library. The table only grows, so a newer library answers it too.
inline constexpr uint32_t kApiVersion = 27;

// The runtime's function table, or why the loaded library has none for kApiVersion. Asked again
// after a failure, the library is asked again.
[[nodiscard]] Result<const OrtApi*> api_table();

// The table, for code that runs only on objects made after api_table() answered (every object of
// the runtime is); reaching it without a table is a programming error that ends the process.
[[nodiscard]] const OrtApi& api();

// Releases `status`; an error carries ONNX Runtime's message unchanged.
[[nodiscard]] Result<void> check(OrtStatus* status);

}  // namespace zarvi::reword::ort
