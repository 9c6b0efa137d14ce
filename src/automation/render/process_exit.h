// The one way the render server's process ends on its own terms: the idle exit, SIGTERM/SIGINT
// and the application's exit all run the same cleanups, once, whichever comes first.
#pragma once

namespace zarvi::automation::render {

// Takes the discovery file away while it still names this server. Runs its work only on the
// first call; later calls return at once.
void exit_cleanups();

// Runs the cleanups, then ends the process at once with `status`. Other threads stop where they
// are: a connection or a job in progress is cut off, and no destructors or atexit handlers run.
[[noreturn]] void end_process(int status);

// SIGTERM and SIGINT run the cleanups on a thread of their own (the handler only wakes it), then
// end the process by the same signal with its default action, so the parent sees the usual
// status (128 + signal in a shell). A thread that cannot be started ends the process.
void end_on_signals();

}  // namespace zarvi::automation::render
