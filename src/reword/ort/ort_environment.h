// The process-wide ONNX Runtime environment: created on first use, shared by every session, and
// kept until the process ends once it exists.
#pragma once

#include "reword/ort/ort_api.h"

namespace zarvi::reword::ort {

// The environment, or why it could not be created: the runtime's error text, or a library without
// our API version. A failure is not kept; the next call tries again from the start.
[[nodiscard]] Result<OrtEnv*> environment();

}  // namespace zarvi::reword::ort
