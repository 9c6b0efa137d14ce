#include "base/keyed_mutex.h"

#include <utility>

namespace zarvi::base {

KeyedMutex::Guard KeyedMutex::lock(const std::string& key) {
  Entries::iterator entry;
  {
    const std::lock_guard entries(entries_mutex_);
    entry = entries_.try_emplace(key, nullptr).first;
    if (!entry->second) entry->second = std::make_unique<Entry>();
    ++entry->second->users;
  }
  // Map nodes stay where they are while other keys come and go; this one stays while it has users.
  entry->second->mutex.lock();
  return Guard(*this, entry);
}

KeyedMutex::Guard::Guard(Guard&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), entry_(other.entry_) {}

KeyedMutex::Guard::~Guard() {
  if (owner_ == nullptr) return;
  entry_->second->mutex.unlock();
  const std::lock_guard entries(owner_->entries_mutex_);
  if (--entry_->second->users == 0) owner_->entries_.erase(entry_);
}

}  // namespace zarvi::base
