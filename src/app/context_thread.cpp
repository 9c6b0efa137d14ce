/*
 * Carries a context from a factory on a joined worker thread back to the caller through an
 * optional that both threads can reach, with the join ordering the write before the read.
 */
#include "app/context_thread.h"

#include <exception>
#include <optional>
#include <string>

#include "app/joined_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::app {

namespace {

// One line, whatever the exception's text holds.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

[[noreturn]] void report_panic(const std::string& cause) {
  base::fatal("zarvi: the generated application context panicked during its creation: " +
              one_line(cause));
}

}  // namespace

context::Context create_context_on_thread(const std::function<context::Context()>& create) {
  std::optional<context::Context> made;
  Result<void> started;
  try {
    started = run_on_joined_thread({.name = kContextThreadName, .stack_bytes = kContextThreadStackBytes},
                                   [&] { made = create(); });
  } catch (const std::exception& e) {
    report_panic(e.what());
  } catch (...) {
    report_panic("an exception of unknown type");
  }
  if (!started) base::fatal("zarvi: unable to create thread with 8MiB stack: " + started.error());
  // Reached only after `create` returned and filled the optional: both catch branches and the
  // failed start end the process, so the dereference has a value.
  return std::move(*made);
}

}  // namespace zarvi::app
