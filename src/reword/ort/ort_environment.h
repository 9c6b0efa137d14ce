// The process-wide ONNX Runtime environment: created on first use, shared by every session, and
// kept until the process ends.
#pragma once

#include "reword/ort/ort_api.h"

namespace zarvi::reword::ort {

// The environment, or ONNX Runtime's error text when it could not be created (asked again, the
// same error is answered: the runtime allows one environment per process).
[[nodiscard]] Result<OrtEnv*> environment();

}  // namespace zarvi::reword::ort
