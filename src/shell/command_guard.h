// The command boundary: a command body that throws a library exception (std::exception) is
// answered with the exception's text when it has not answered yet, so a failing command never
// takes the window down. Anything else thrown still ends the process.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "shell/invocation.h"

namespace zarvi::shell {

// How the answer names the exception: by its own text (a shell or plugin command), or as
// "internal error: {what}" (a dispatcher's command body, where the text alone would read as the
// command's own refusal).
enum class ExceptionAnswer { What, InternalError };

// Writes the note for an exception that came after the command had answered.
void report_late_command_exception(const std::string& command, const char* what);

template <class Body>
void guard_command(Invocation& call, Body&& body, ExceptionAnswer answer = ExceptionAnswer::What) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    if (call.responder().pending()) {
      call.responder().reject(answer == ExceptionAnswer::InternalError ? std::string("internal error: ") + e.what()
                                                                       : std::string(e.what()));
    } else {
      report_late_command_exception(call.command(), e.what());
    }
  }
}

}  // namespace zarvi::shell
