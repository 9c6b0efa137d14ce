/*
 * Passes one answer between threads through a mutex-guarded slot and a condition variable.
 */
#include "nearby/nearby_answer_channel.h"

#include <utility>

namespace zarvi::nearby {

void AnswerChannel::send(NearbyAnswer answer) {
  {
    std::lock_guard lock(mutex_);
    if (answer_) return;
    answer_ = std::move(answer);
  }
  arrived_.notify_all();
}

std::optional<NearbyAnswer> AnswerChannel::receive_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate catches an answer sent before the wait began and ignores spurious wake-ups.
  arrived_.wait_for(lock, limit, [this] { return answer_.has_value(); });
  return std::exchange(answer_, std::nullopt);
}

}  // namespace zarvi::nearby
