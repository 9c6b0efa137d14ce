// Test-only seam: makes every read of a delivered file wait in `hold` before it opens the file, so
// that a test can show what a slow read does not hold back. Linked only into tests.
#pragma once

#include <functional>

#include "desktop_integration/desktop_events.h"

namespace zarvi::desktop_integration::test_hook {

// Call before the first command reaches `events`.
void hold_reads(DesktopEvents& events, std::function<void()> hold);

}  // namespace zarvi::desktop_integration::test_hook
