// How a command-line job ends: at once, from whichever thread decides (a job command on the main
// thread, the watchdog on its own). Windows, tasks and threads are not wound down one by one.
#pragma once

namespace zarvi::automation {

// Flushes the standard streams, then exits with `code` without running destructors.
[[noreturn]] void cli_end_process(int code);

}  // namespace zarvi::automation
