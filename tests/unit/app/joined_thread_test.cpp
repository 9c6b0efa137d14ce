/*
 * Checks run_on_joined_thread from three sides: a body that runs, a body that throws, and a thread
 * that cannot be started. The bodies write to the caller's locals by reference, and the tests read
 * those after the call has returned, so they depend on the body having finished by then.
 */
#include "app/joined_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace zarvi::app {
namespace {

TEST(JoinedThread, RunsTheBodyOnANamedThreadWithTheRequestedStack) {
  pthread_t body_thread{};
  char name[16] = {};
  std::size_t stack = 0;
  const Result<void> ran = run_on_joined_thread({.name = "probe-thread", .stack_bytes = 4 << 20}, [&] {
    body_thread = ::pthread_self();
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    ::pthread_getattr_np(::pthread_self(), &attr);
    ::pthread_attr_getstacksize(&attr, &stack);
    ::pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_FALSE(::pthread_equal(body_thread, ::pthread_self()));
  EXPECT_STREQ(name, "probe-thread");
  EXPECT_GE(stack, std::size_t{4} << 20);
}

// An exception that leaves a thread's own function ends the program, so it has to be caught on the
// body's thread and carried over to the caller.
TEST(JoinedThread, RethrowsWhatTheBodyThrowsOnTheCaller) {
  EXPECT_THROW(
      (void)run_on_joined_thread({.name = "thrower", .stack_bytes = 1 << 20},
                                 [] { throw std::runtime_error("inside"); }),
      std::runtime_error);
}

TEST(JoinedThread, ReportsAThreadThatCannotStartWithoutRunningTheBody) {
  struct Case {
    const char* why;
    ThreadOptions options;
    std::string error;
  };
  // The name in the second row is 16 bytes long, one over the limit, while its stack size of 1 MiB
  // is the one the throwing test starts with.
  const Case cases[] = {
      {"stack below the minimum", {.name = "tiny", .stack_bytes = 1}, "Invalid argument"},
      {"name over 15 bytes", {.name = "sixteen-bytes-xx", .stack_bytes = 1 << 20},
       "thread name \"sixteen-bytes-xx\" is longer than 15 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    bool ran = false;
    const Result<void> result = run_on_joined_thread(c.options, [&] { ran = true; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(ran);
  }
}

}  // namespace
}  // namespace zarvi::app
