// A pool of threads that run tasks in the order they were posted. The same type serves as the
// fixed worker pool for command tasks (min = max threads, kept forever) and as the elastic
// blocking pool (threads started on demand up to a limit, ended after an idle while).
//
// The threads are detached and share the pool's state, so destroying the pool never waits for a
// task that blocks: they finish what is queued and end. A task that throws ends the process
// through the terminate handler; command tasks catch their own errors (see command_task.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/task.h"

namespace zarvi::shell {

struct TaskPoolLimits {
  std::size_t min_threads = 0;  // started at once and kept
  std::size_t max_threads = 1;
  // How long a thread above min_threads waits for work before it ends.
  std::chrono::milliseconds keep_alive{10'000};
  std::string thread_name;  // at most 15 bytes
};

class TaskPool {
 public:
  // Fails when one of the first min_threads threads cannot be started.
  [[nodiscard]] static Result<std::unique_ptr<TaskPool>> create(TaskPoolLimits limits);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts a thread when no idle one is left and the limit allows; otherwise the task waits in
  // the queue. A pool that has no thread at all and cannot start one stops the process.
  void post(Task task);

 // The queue and counters, shared with the pool's threads.
  struct State;

 private:
  explicit TaskPool(std::shared_ptr<State> state) noexcept;

  std::shared_ptr<State> state_;
};

}  // namespace zarvi::shell
