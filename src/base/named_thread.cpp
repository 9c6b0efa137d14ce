#include "base/named_thread.h"

#include <pthread.h>

#include <exception>
#include <thread>

#include "base/terminate_handler.h"

namespace zarvi::base {

Result<void> start_named_thread(std::string name, std::function<void()> body) {
  if (name.size() > 15) name.resize(15);
  try {
    std::thread thread([name, body = std::move(body)]() mutable {
      ::pthread_setname_np(::pthread_self(), name.c_str());
      // The edge of every dedicated thread: nothing above it can answer, so a throw ends the
      // process with its cause instead of a bare std::terminate.
      try {
        body();
      } catch (const std::exception& error) {
        fatal("zarvi: the " + name + " thread failed: " + error.what());
      } catch (...) {
        fatal("zarvi: the " + name + " thread failed");
      }
    });
    thread.detach();
  } catch (const std::exception& error) {  // std::system_error, or bad_alloc copying the body
    return fail(error.what());
  }
  return {};
}

}  // namespace zarvi::base
