#include "shell/runtime.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zarvi::shell {

namespace {

constexpr std::size_t kMaxBlockingThreads = 512;
constexpr std::chrono::seconds kBlockingKeepAlive{10};

}  // namespace

Result<std::unique_ptr<Runtime>> Runtime::create() {
  const std::size_t cores = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  auto workers = ZARVI_TRY(TaskPool::create(
      {.min_threads = cores, .max_threads = cores, .keep_alive = {}, .thread_name = "zarvi-worker"}));
  auto blocking = ZARVI_TRY(TaskPool::create({.min_threads = 0,
                                              .max_threads = kMaxBlockingThreads,
                                              .keep_alive = kBlockingKeepAlive,
                                              .thread_name = "zarvi-blocking"}));
  return std::unique_ptr<Runtime>(new Runtime(std::move(workers), std::move(blocking)));
}

}  // namespace zarvi::shell
