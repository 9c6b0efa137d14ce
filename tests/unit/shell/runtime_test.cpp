// Blocking work handed from commands to the blocking pool and back.
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zarvi::shell {
namespace {

using namespace std::chrono_literals;

// Long enough that only a fault makes a test wait for it.
constexpr auto kHangGuard = 60s;

template <class T>
Result<T> result_of(Runtime& runtime, std::move_only_function<T()> work) {
  std::promise<Result<T>> done;
  std::future<Result<T>> answer = done.get_future();
  runtime.run_blocking(std::move(work), [&done](Result<T> result) { done.set_value(std::move(result)); });
  EXPECT_EQ(answer.wait_for(kHangGuard), std::future_status::ready);
  return answer.get();
}

TEST(RunBlocking, HandsOverTheResultOrTheTextOfWhatTheWorkThrew) {
  const auto runtime = Runtime::create().value();
  EXPECT_EQ(result_of<int>(*runtime, [] { return 42; }), 42);
  EXPECT_EQ(result_of<int>(*runtime, []() -> int { throw std::runtime_error("disk on fire"); }),
            Result<int>(fail("disk on fire")));
  EXPECT_EQ(result_of<int>(*runtime, []() -> int { throw 7; }), Result<int>(fail("an exception of unknown type")));
  EXPECT_TRUE(result_of<void>(*runtime, [] {}).has_value());
  EXPECT_EQ(result_of<void>(*runtime, [] { throw std::length_error("too long"); }), Result<void>(fail("too long")));
}

// Many more waiting works than worker threads: a command task still runs meanwhile, because the
// waits sit on the blocking pool and not on the workers.
TEST(RunBlocking, WaitingWorksLeaveTheWorkerPoolFree) {
  const auto runtime = Runtime::create().value();
  const std::size_t waiting = 4 * std::max(2u, std::thread::hardware_concurrency());
  std::latch all_waiting(static_cast<std::ptrdiff_t>(waiting));
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::promise<void> continuations_done;
  std::atomic<std::size_t> continued{0};
  for (std::size_t i = 0; i < waiting; ++i) {
    runtime->run_blocking(
        [&all_waiting, released] {
          all_waiting.count_down();
          released.wait();
          return 1;
        },
        [&, waiting](Result<int> one) {
          if (one && continued.fetch_add(1) + 1 == waiting) continuations_done.set_value();
        });
  }
  all_waiting.wait();

  std::promise<void> command_ran;
  runtime->spawn([&command_ran] { command_ran.set_value(); });
  EXPECT_EQ(command_ran.get_future().wait_for(kHangGuard), std::future_status::ready);

  release.set_value();
  EXPECT_EQ(continuations_done.get_future().wait_for(kHangGuard), std::future_status::ready);
}

}  // namespace
}  // namespace zarvi::shell
