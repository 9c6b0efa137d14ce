/*
 * Checks that create_context_on_thread runs its callback on another thread, with a set name and a
 * large stack, and returns the context it built. The callback records facts about its thread in
 * the caller's locals, which are read after the call has returned. The second test covers a
 * callback that throws, which ends the process.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace zarvi::app {
namespace {

context::Context empty_context() {
  static const context::AssetCatalogData catalog{};
  return context::app_context(context::AssetTable(catalog));
}

TEST(ContextThread, BuildsOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  pthread_t builder{};
  // Linux thread names hold at most 15 bytes and a terminating null.
  char name[16] = {};
  std::size_t stack = 0;
  const context::Context made = create_context_on_thread([&] {
    builder = ::pthread_self();
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    ::pthread_getattr_np(::pthread_self(), &attr);
    ::pthread_attr_getstacksize(&attr, &stack);
    ::pthread_attr_destroy(&attr);
    return empty_context();
  });
  EXPECT_FALSE(::pthread_equal(builder, ::pthread_self()));
  EXPECT_STREQ(name, "create-context");
  EXPECT_GE(stack, std::size_t{8388608});
  EXPECT_EQ(made.config.identifier, "app.zarvi.Desktop");
  EXPECT_NE(made.assets, nullptr);
}

TEST(ContextThread, APanicWhileBuildingEndsTheProcessWith101AndOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The line break inside the exception's text comes out as a space, so the report stays on one
  // line.
  EXPECT_EXIT((void)create_context_on_thread(
                  []() -> context::Context { throw std::runtime_error("table broke\nbadly"); }),
              ::testing::ExitedWithCode(101),
              "^zarvi: the generated application context panicked during its creation: "
              "table broke badly\n$");
}

}  // namespace
}  // namespace zarvi::app
