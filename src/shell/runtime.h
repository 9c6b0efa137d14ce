// The asynchronous runtime of an application: a fixed worker pool, one thread per core, for
// command tasks, and an elastic blocking pool for work that waits (name resolution, browser
// capture, model runs). Posting to the main thread is main_thread.h.
#pragma once

#include <memory>

#include "base/result.h"
#include "shell/task.h"
#include "shell/task_pool.h"

namespace zarvi::shell {

class Runtime {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Runtime>> create();

  void spawn(Task task) { workers_->post(std::move(task)); }
  void spawn_blocking(Task task) { blocking_->post(std::move(task)); }

 private:
  Runtime(std::unique_ptr<TaskPool> workers, std::unique_ptr<TaskPool> blocking) noexcept
      : workers_(std::move(workers)), blocking_(std::move(blocking)) {}

  std::unique_ptr<TaskPool> workers_;
  std::unique_ptr<TaskPool> blocking_;
};

}  // namespace zarvi::shell
