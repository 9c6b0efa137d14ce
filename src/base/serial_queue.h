// Jobs that must run one at a time and in the order they were entered, on threads that someone else
// provides (a blocking pool): entering never waits, and the job entered first runs first. A mutex
// alone would not do: threads that wait for one are let in in no particular order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zarvi::base {

class SerialQueue {
 public:
  using Job = std::move_only_function<void()>;
  // Runs the function it is given on some thread, later or at once.
  using Executor = std::function<void(std::function<void()>)>;

  // Queues `job` behind every job entered before it. When no job is running, `run` is handed the
  // work of running the queue until it is empty; otherwise the thread already running it takes
  // this one too.
  void enter(Job job, const Executor& run);

 private:
  struct State {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool running = false;
  };
  static void drain(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zarvi::base
