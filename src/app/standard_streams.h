// A process started with descriptor 0, 1 or 2 closed would hand that number to the next file it
// opens (for a GTK program the X11 connection), and "standard output" would then write into it.
#pragma once

#include "base/result.h"

namespace zarvi::app {

// Opens /dev/null read-only on every one of descriptors 0 to 2 that is closed, so that the number
// stays taken and a write to it still fails with EBADF, as it would have on the closed stream.
// Must run before anything else opens a file. Fails only when /dev/null cannot be opened.
[[nodiscard]] Result<void> occupy_closed_standard_streams();

}  // namespace zarvi::app
