// The command boundary: a command body that throws a library exception (std::exception) is
// answered with the exception's text when it has not answered yet, so a failing command never
// takes the window down. Anything else thrown still ends the process.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "shell/invocation.h"

namespace zarvi::shell {

// Writes the note for an exception that came after the command had answered.
void report_late_command_exception(const std::string& command, const char* what);

template <class Body>
void guard_command(Invocation& call, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    if (call.responder().pending()) {
      call.responder().reject(e.what());
    } else {
      report_late_command_exception(call.command(), e.what());
    }
  }
}

}  // namespace zarvi::shell
