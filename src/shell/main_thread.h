// The main thread runs GTK and the event loop; window operations and command dispatch happen
// there. Other threads hand work to it with post_to_main.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/terminate_handler.h"
#include "shell/task.h"

namespace zarvi::shell {

// Records the calling thread as the main thread (done when an application is built).
void mark_main_thread() noexcept;

[[nodiscard]] bool on_main_thread() noexcept;

// Queues `task` to run on the main thread's event loop, also when called from the main thread
// (then it runs on a later turn of the loop). Safe from any thread. A task that throws a library
// exception is treated as run_loop_callback says.
void post_to_main(Task task);

// Writes "zarvi: {edge} failed: {what}" to standard error as one line.
void report_loop_callback_exception(std::string_view edge, const char* what);

// The edge between the GLib loop (C frames, which an exception must not cross) and our code.
// A library exception is the command boundary's case: it is noted on standard error and the
// callback's captures are dropped by the caller right after, so a responder among them answers
// the page "internal error: the command ended without an answer" and the window stays. Anything
// else thrown is not a library failure: the process ends through base::fatal with exit 101.
template <class Callback>
void run_loop_callback(std::string_view edge, Callback&& callback) noexcept {
  try {
    std::forward<Callback>(callback)();
  } catch (const std::exception& e) {
    report_loop_callback_exception(edge, e.what());
  } catch (...) {
    base::fatal("zarvi: " + std::string(edge) + " threw an exception of unknown type");
  }
}

}  // namespace zarvi::shell
