/*
 * Passes browse events from a pushing thread to a waiting reader through one queue guarded by a
 * mutex. A push may overwrite a queued event instead of adding one. Ending only sets a flag, so
 * the reader still drains the queue before it gets nothing.
 */
#include "nearby/mdns/browse_events.h"

#include <utility>

#include "base/utf8.h"

namespace zarvi::nearby::mdns {

std::optional<std::string> ResolvedService::txt_text(std::string_view key) const {
  for (const TxtEntry& entry : txt) {
    if (entry.key != key) continue;
    // The first entry with the key decides; a bad value does not fall through to a later
    // duplicate.
    if (!base::is_valid_utf8(entry.value)) return std::nullopt;
    return entry.value;
  }
  return std::nullopt;
}

std::optional<BrowseEvent> BrowseEvents::next() {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups and events pushed before the wait began.
  changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
  if (queue_.empty()) return std::nullopt;
  BrowseEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

std::optional<BrowseEvent> BrowseEvents::next_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return !queue_.empty() || ended_; });
  if (queue_.empty()) return std::nullopt;
  BrowseEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

bool BrowseEvents::ended() {
  std::lock_guard lock(mutex_);
  return ended_ && queue_.empty();
}

void BrowseEvents::push(BrowseEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    if (const auto* resolved = std::get_if<ResolvedService>(&event)) {
      // Searches from the newest event and stops at a removal of the same service. With resolved,
      // removed, resolved, the last is appended; overwriting the first would leave the removal as
      // the final word.
      for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (const auto* waiting = std::get_if<ResolvedService>(&*it); waiting && waiting->full_name == resolved->full_name) {
          *it = std::move(event);
          // No notification is needed, since the queue was already non-empty.
          return;
        }
        if (const auto* removed = std::get_if<RemovedService>(&*it); removed && removed->full_name == resolved->full_name) {
          break;
        }
      }
    }
    if (queue_.size() >= kMaxQueuedEvents) return;
    queue_.push_back(std::move(event));
  }
  changed_.notify_all();
}

void BrowseEvents::end() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

}  // namespace zarvi::nearby::mdns
