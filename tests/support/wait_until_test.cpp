// The one wait of the tests: it answers as soon as the condition holds, and a wait that runs out
// says what it waited for.
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zarvi::testing {
namespace {

using namespace std::chrono_literals;

TEST(WaitUntil, AnswersOnceAnotherThreadBringsTheConditionAbout) {
  std::atomic<bool> ready{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(50ms);
    ready = true;
  });
  const bool reached = wait_until([&] { return ready.load(); }, 60s, "the flag", 5ms);
  setter.join();
  EXPECT_TRUE(reached);
}

TEST(WaitUntil, GivesUpAfterTheLimitNamingWhatItWaitedFor) {
  ::testing::internal::CaptureStderr();
  const auto started = std::chrono::steady_clock::now();
  const bool reached = wait_until([] { return false; }, 100ms, "the flag that never comes", 10ms);
  const auto waited = std::chrono::steady_clock::now() - started;
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(reached);
  EXPECT_GE(waited, 100ms);
  EXPECT_EQ(said, "gave up after 100 ms waiting for the flag that never comes\n");
}

}  // namespace
}  // namespace zarvi::testing
