// Session options for the rewording model: the runtime chooses the execution device itself
// (selection policy MAX_EFFICIENCY); everything else stays at ONNX Runtime's defaults.
#pragma once

#include "reword/ort/ort_handles.h"

namespace zarvi::reword::ort {

// Creates the process-wide environment on first use, then the options. An error is ONNX
// Runtime's text; a policy the runtime refuses is not an error (the options are used as they are).
[[nodiscard]] Result<SessionOptionsPtr> make_session_options();

}  // namespace zarvi::reword::ort
