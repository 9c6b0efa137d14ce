// Jobs entered one after another run in that order and one at a time, however many threads the
// executor hands them to, and entering never waits for a job to run.
#include "base/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace zarvi::base {
namespace {

TEST(SerialQueue, RunsJobsOneAtATimeInTheOrderEntered) {
  SerialQueue queue;
  std::vector<std::thread> threads;
  // Every drain on a fresh thread, as a pool with idle threads would do.
  const SerialQueue::Executor on_new_thread = [&threads](std::function<void()> work) {
    threads.emplace_back(std::move(work));
  };
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<int> order;
  std::promise<void> last_done;

  // The first job holds the queue: everything entered meanwhile waits behind it without blocking.
  queue.enter([open] { open.wait(); }, on_new_thread);
  constexpr int kJobs = 500;
  for (int i = 0; i < kJobs; ++i) {
    queue.enter(
        [&, i] {
          if (running.fetch_add(1) != 0) overlapped = true;
          order.push_back(i);
          std::this_thread::yield();
          running.fetch_sub(1);
          if (i == kJobs - 1) last_done.set_value();
        },
        on_new_thread);
  }
  EXPECT_EQ(threads.size(), 1u);
  gate.set_value();
  ASSERT_EQ(last_done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  for (std::thread& thread : threads) thread.join();

  std::vector<int> expected;
  for (int i = 0; i < kJobs; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(overlapped);

  // Idle again: the next job gets a drain of its own.
  threads.clear();
  std::promise<void> again;
  queue.enter([&again] { again.set_value(); }, on_new_thread);
  EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace zarvi::base
