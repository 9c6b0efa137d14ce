/*
 * Runs the pool in three shapes: fixed at four threads, growing from none, and a single thread.
 * The posted closures capture the test's locals by reference, record what they did and raise a
 * counter under a shared mutex. The test thread waits on that counter through `wait_for_count` and
 * looks at the recorded results once the target is reached.
 */
#include "shell/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvi::shell {
namespace {

// Waits until `count` reaches `target`; the bound only keeps a broken pool from hanging the suite.
bool wait_for_count(std::mutex& mutex, std::condition_variable& changed, int& count, int target) {
  std::unique_lock lock(mutex);
  // The predicate is tested before sleeping, so a target reached earlier returns at once. On
  // timeout the result is the predicate's last value, which the caller asserts.
  return changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= target; });
}

TEST(TaskPoolTest, WorkerPoolRunsEveryTaskOnceFromManyPosters) {
  auto pool = TaskPool::create({.min_threads = 4, .max_threads = 4, .keep_alive = {}, .thread_name = "test-worker"});
  ASSERT_TRUE(pool.has_value()) << pool.error();
  constexpr int kPosters = 4;
  constexpr int kTasksEach = 500;
  // One slot per task, indexed `p * kTasksEach + i`, so poster 3's last task uses slot 1999. A
  // total alone would miss one task run twice and another skipped.
  std::vector<std::atomic<int>> runs(kPosters * kTasksEach);
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kTasksEach; ++i) {
        (*pool)->post([&, index = p * kTasksEach + i] {
          runs[index].fetch_add(1);
          // The slot is raised before `done`, so a count of 2000 means the slots are final.
          std::lock_guard lock(mutex);
          ++done;
          changed.notify_all();
        });
      }
    });
  }
  // Joined before the assertion, because an early return would destroy joinable threads and
  // terminate the process.
  for (std::thread& t : posters) t.join();
  ASSERT_TRUE(wait_for_count(mutex, changed, done, kPosters * kTasksEach));
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(TaskPoolTest, BlockingPoolGrowsSoThatWaitingTasksDoNotStarveEachOther) {
  // Every task waits until all have started: only a pool that starts a thread per waiting task
  // gets them all going.
  constexpr int kTasks = 64;
  auto pool = TaskPool::create(
      {.min_threads = 0, .max_threads = 512, .keep_alive = std::chrono::milliseconds(200), .thread_name = "test-blocking"});
  ASSERT_TRUE(pool.has_value()) << pool.error();
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int finished = 0;
  for (int i = 0; i < kTasks; ++i) {
    (*pool)->post([&] {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      // Waiting releases the mutex, which lets the next task raise `started`; the 64th finds the
      // condition already true.
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return started >= kTasks; });
      ++finished;
      changed.notify_all();
    });
  }
  ASSERT_TRUE(wait_for_count(mutex, changed, finished, kTasks));
  std::lock_guard lock(mutex);
  EXPECT_EQ(started, kTasks);
}

TEST(TaskPoolTest, ReusesIdleThreadsAndKeepsOrderOnOneThread) {
  auto pool = TaskPool::create({.min_threads = 1, .max_threads = 1, .keep_alive = {}, .thread_name = "test-one"});
  ASSERT_TRUE(pool.has_value()) << pool.error();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  int done = 0;
  for (int i = 0; i < 100; ++i) {
    (*pool)->post([&, i] {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      ++done;
      changed.notify_all();
    });
  }
  ASSERT_TRUE(wait_for_count(mutex, changed, done, 100));
  std::lock_guard lock(mutex);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  // Equal ids show that one thread served all 100 tasks.
  for (const std::thread::id& id : threads) EXPECT_EQ(id, threads.front());
}

}  // namespace
}  // namespace zarvi::shell
