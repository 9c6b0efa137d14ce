/*
 * Stores the callable in the events object's `read_hold_`, replacing whatever was set before.
 */
#include "desktop_integration/desktop_read_file_test_hook.h"

#include <utility>

namespace zarvi::desktop_integration::test_hook {

void hold_reads(DesktopEvents& events, std::function<void()> hold) { events.read_hold_ = std::move(hold); }

}  // namespace zarvi::desktop_integration::test_hook
