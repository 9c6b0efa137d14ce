/*
 * Uncaught exceptions reach fatal through the terminate handler, which first turns them into text,
 * so they end the process the same way as a direct call.
 */
#include "base/terminate_handler.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>

namespace zarvi::base {

namespace {

// One write per line, so that two threads stopping at once do not interleave their messages.
void write_line_to_stderr(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0) {
      // An interrupted write sent nothing, so the same bytes are tried again; other errors give up
      // quietly so the exit still happens.
      if (errno == EINTR) continue;
      return;
    }
    // After a short write of 10 bytes out of 30, the loop sends the remaining 20.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "zarvi: terminate called without an active exception";
  try {
    // An exception_ptr cannot be inspected directly, so rethrowing lets the catch clauses sort it
    // by type.
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("zarvi: uncaught exception: ") + e.what();
  } catch (...) {
    return "zarvi: uncaught exception of unknown type";
  }
}

[[noreturn]] void on_terminate() { fatal(describe_current_exception()); }

}  // namespace

void install_terminate_handler() { std::set_terminate(&on_terminate); }

void fatal(std::string_view message) {
  write_line_to_stderr(message);
  std::_Exit(kFatalExitCode);
}

}  // namespace zarvi::base
