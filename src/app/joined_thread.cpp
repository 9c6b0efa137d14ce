/*
 * Runs a function on a new thread and waits for it, passing the name, the function and any
 * exception through one ThreadStart on the caller's stack. The join keeps that object alive for as
 * long as the thread uses it.
 */
#include "app/joined_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

namespace zarvi::app {

namespace {

struct ThreadStart {
  std::string name;
  const std::function<void()>* body;
  std::exception_ptr thrown;
};

void* thread_entry(void* raw) {
  auto* start = static_cast<ThreadStart*>(raw);
  // Named from inside, so the name is in place before the body runs.
  ::pthread_setname_np(::pthread_self(), start->name.c_str());
  try {
    (*start->body)();
  } catch (...) {
    // An exception leaving the thread's entry function would end the process, so it is kept for
    // the caller.
    start->thrown = std::current_exception();
  }
  return nullptr;
}

std::string system_error(int code) { return std::strerror(code); }

}  // namespace

Result<void> run_on_joined_thread(const ThreadOptions& options, const std::function<void()>& body) {
  if (options.name.size() > 15) {
    return fail("thread name \"" + std::string(options.name) + "\" is longer than 15 bytes");
  }
  ThreadStart start{std::string(options.name), &body, nullptr};

  pthread_attr_t attr;
  if (int rc = ::pthread_attr_init(&attr); rc != 0) return fail(system_error(rc));
  int rc = ::pthread_attr_setstacksize(&attr, options.stack_bytes);
  pthread_t thread{};
  // Skipped when the stack size was refused; rc then still holds that error for the check below.
  if (rc == 0) rc = ::pthread_create(&thread, &attr, &thread_entry, &start);
  ::pthread_attr_destroy(&attr);
  if (rc != 0) return fail(system_error(rc));

  ::pthread_join(thread, nullptr);
  if (start.thrown) std::rethrow_exception(start.thrown);
  return {};
}

}  // namespace zarvi::app
