#include "base/terminate_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zarvi::base {
namespace {

class TerminateHandler : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminateHandler, UncaughtThrowsPrintTheirMessageAndExit101) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string expected_stderr;  // a regex, as EXPECT_EXIT takes it
  };
  const Case cases[] = {
      {"std::exception", [] { throw std::runtime_error("boom at start"); },
       "zarvi: uncaught exception: boom at start\n"},
      {"not a std::exception", [] { throw 42; }, "zarvi: uncaught exception of unknown type\n"},
      {"no exception at all", [] { std::terminate(); },
       "zarvi: terminate called without an active exception\n"},
      {"thrown on another thread",
       [] { std::thread([] { throw std::logic_error("worker broke"); }).join(); },
       "zarvi: uncaught exception: worker broke\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          install_terminate_handler();
          // noexcept turns the throw into std::terminate, as an escaping throw on a thread does.
          [&]() noexcept { c.run(); }();
        },
        ::testing::ExitedWithCode(101), c.expected_stderr);
  }
}

TEST_F(TerminateHandler, FatalPrintsTheMessageAsGivenAndExits101) {
  EXPECT_EXIT(fatal("resolver consumed"), ::testing::ExitedWithCode(101), "^resolver consumed\n$");
}

}  // namespace
}  // namespace zarvi::base
