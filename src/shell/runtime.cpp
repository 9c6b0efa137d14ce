/*
 * Sets up the two thread pools of the runtime and turns a caught exception into text. If either
 * pool cannot be created, `create` returns that error and no runtime exists.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zarvi::shell {

namespace {

constexpr std::size_t kMaxBlockingThreads = 512;
constexpr std::chrono::seconds kBlockingKeepAlive{10};

}  // namespace

// `failure` must hold an exception, as a null pointer cannot be rethrown.
std::string failure_description(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

Result<std::unique_ptr<Runtime>> Runtime::create() {
  // hardware_concurrency may return 0 when the count is unknown. The floor of two gives 0 → 2, 1 →
  // 2 and 8 → 8 threads.
  const std::size_t cores = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  std::shared_ptr<TaskPool> workers = ZARVI_TRY(TaskPool::create(
      {.min_threads = cores, .max_threads = cores, .keep_alive = {}, .thread_name = "zarvi-worker"}));
  auto blocking = ZARVI_TRY(TaskPool::create({.min_threads = 0,
                                              .max_threads = kMaxBlockingThreads,
                                              .keep_alive = kBlockingKeepAlive,
                                              .thread_name = "zarvi-blocking"}));
  return std::unique_ptr<Runtime>(new Runtime(std::move(workers), std::move(blocking)));
}

}  // namespace zarvi::shell
