// The asynchronous runtime of an application: a fixed worker pool, one thread per core, for
// command tasks, and an elastic blocking pool for work that waits (name resolution, browser
// capture, model runs, large file reads). Posting to the main thread is main_thread.h.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "shell/task.h"
#include "shell/task_pool.h"

namespace zarvi::shell {

// The text a blocking work item that threw is reported with: the exception's own message.
[[nodiscard]] std::string failure_description(const std::exception_ptr& failure);

class Runtime {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Runtime>> create();

  void spawn(Task task) { workers_->post(std::move(task)); }
  void spawn_blocking(Task task) { blocking_->post(std::move(task)); }

  // Runs `work` on the blocking pool, then `then` with its result on the worker pool: a command
  // hands its waiting to the blocking pool and continues when the result is there, so no worker
  // thread is held while the work waits. When `work` throws, `then` gets the exception's text
  // as the error; callers prefix it with their own words ("join failed: …").
  //   runtime.run_blocking([] { return slow_lookup(); },
  //                        [responder = std::move(r)](Result<Found> found) mutable { … });
  template <class Work, class Then>
  void run_blocking(Work work, Then then) {
    using Value = std::invoke_result_t<Work&>;
    blocking_->post([workers = workers_, work = std::move(work), then = std::move(then)]() mutable {
      Result<Value> result = run_catching<Value>(work);
      workers->post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
    });
  }

 private:
  Runtime(std::shared_ptr<TaskPool> workers, std::unique_ptr<TaskPool> blocking) noexcept
      : workers_(std::move(workers)), blocking_(std::move(blocking)) {}

  template <class Value, class Work>
  static Result<Value> run_catching(Work& work) {
    try {
      if constexpr (std::is_void_v<Value>) {
        work();
        return {};
      } else {
        return work();
      }
    } catch (...) {
      return fail(failure_description(std::current_exception()));
    }
  }

  // Shared with the blocking tasks, which post their continuations to it.
  std::shared_ptr<TaskPool> workers_;
  std::unique_ptr<TaskPool> blocking_;
};

}  // namespace zarvi::shell
