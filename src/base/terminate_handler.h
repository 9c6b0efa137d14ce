// Programming errors end the process: a broken invariant (an answer given twice, a state read
// before it was registered, a failed build of an application) is not a failure to answer but a
// bug, so the process stops loudly with exit code 101. The terminate handler does the same for
// anything thrown and never caught.
#pragma once

#include <string_view>

namespace zarvi::base {

// The exit code of every programming-error stop.
inline constexpr int kFatalExitCode = 101;

// Makes std::terminate write the message of the exception in flight (if any) to standard error
// and exit with kFatalExitCode. Safe to call more than once.
void install_terminate_handler();

// Writes `message` and a line break to standard error as one write, then exits with
// kFatalExitCode without running destructors (other threads may still hold locks). The message is
// written as given, so the caller includes any prefix its diagnostics use.
[[noreturn]] void fatal(std::string_view message);

}  // namespace zarvi::base
