#include "shell/task_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "base/named_thread.h"
#include "base/terminate_handler.h"

namespace zarvi::shell {

struct TaskPool::State {
  explicit State(TaskPoolLimits l) : limits(std::move(l)) {}

  const TaskPoolLimits limits;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

using PoolState = TaskPool::State;

void run_pool_thread(std::shared_ptr<PoolState> state);

// Starts one thread; the caller holds the mutex and counts it on success.
bool start_thread(const std::shared_ptr<PoolState>& state) {
  return base::start_named_thread(state->limits.thread_name, [state] { run_pool_thread(state); }).has_value();
}

// Waits for work. False when this thread should end: the pool stops and nothing is queued, or it
// is above the kept minimum and stayed idle for the keep-alive time.
bool wait_for_work(PoolState& state, std::unique_lock<std::mutex>& lock) {
  while (state.queue.empty()) {
    if (state.stopping) return false;
    ++state.idle;
    bool timed_out = false;
    if (state.threads <= state.limits.min_threads) {
      state.wake.wait(lock);
    } else {
      timed_out = state.wake.wait_for(lock, state.limits.keep_alive) == std::cv_status::timeout;
    }
    --state.idle;
    if (timed_out && state.queue.empty()) return false;
  }
  return true;
}

void run_pool_thread(std::shared_ptr<PoolState> state) {
  std::unique_lock lock(state->mutex);
  while (wait_for_work(*state, lock)) {
    Task task = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task owned is released outside the lock
    lock.lock();
  }
  --state->threads;
}

}  // namespace

Result<std::unique_ptr<TaskPool>> TaskPool::create(TaskPoolLimits limits) {
  auto state = std::make_shared<State>(std::move(limits));
  std::unique_ptr<TaskPool> pool(new TaskPool(state));
  std::lock_guard lock(state->mutex);
  for (std::size_t i = 0; i < state->limits.min_threads; ++i) {
    if (!start_thread(state)) {
      return fail("unable to start a thread of the " + state->limits.thread_name + " pool");
    }
    ++state->threads;
  }
  return pool;
}

TaskPool::TaskPool(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
}

void TaskPool::post(Task task) {
  std::unique_lock lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  if (state_->idle >= state_->queue.size()) {
    lock.unlock();
    state_->wake.notify_one();
    return;
  }
  if (state_->threads < state_->limits.max_threads) {
    if (start_thread(state_)) {
      ++state_->threads;
    } else if (state_->threads == 0) {
      base::fatal("unable to start a thread of the " + state_->limits.thread_name + " pool");
    }
  }
}

}  // namespace zarvi::shell
