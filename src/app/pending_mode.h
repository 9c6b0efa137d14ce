// Modes this build does not carry yet: each says so on standard error and fails with exit code 1,
// after the context has been built as for the real mode.
#pragma once

#include "context/context.h"

namespace zarvi::app {

enum class PendingMode { DesktopWindow, RenderServer, ToolJob };

// Writes "zarvi: this build cannot … yet" for `mode` and gives the exit code, 1.
[[nodiscard]] int report_pending_mode(context::Context context, PendingMode mode);

}  // namespace zarvi::app
