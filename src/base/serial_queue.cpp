/*
 * Keeps jobs in a shared queue that one drain at a time empties, with the `running` flag deciding
 * whether a new job needs another drain.
 */
#include "base/serial_queue.h"

#include <utility>

namespace zarvi::base {

void SerialQueue::enter(Job job, const Executor& run) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->running) return;
    state_->running = true;
  }
  // The drain shares ownership of the state, so it can outlive the queue object.
  run([state = state_] { drain(state); });
}

void SerialQueue::drain(const std::shared_ptr<State>& state) {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(state->mutex);
      if (state->jobs.empty()) {
        // Cleared under the lock that saw the queue empty, so a job entered afterwards starts a
        // new drain instead of being stranded.
        state->running = false;
        return;
      }
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    // Runs without the lock, so a job may enter further jobs.
    job();
  }
}

}  // namespace zarvi::base
