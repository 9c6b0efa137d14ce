// One at a time per key (a file's path): a mutex for each key in use, made when it is first wanted
// and dropped when no one holds or waits for it any more, so that the keys seen over a long run
// leave nothing behind.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zarvi::base {

class KeyedMutex {
  struct Entry {
    std::mutex mutex;
    std::size_t users = 0;  // holders and waiters; the entry goes with the last of them
  };
  using Entries = std::map<std::string, std::unique_ptr<Entry>, std::less<>>;

 public:
  // Holds the key's mutex until it goes away.
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard();

   private:
    friend class KeyedMutex;
    Guard(KeyedMutex& owner, Entries::iterator entry) noexcept : owner_(&owner), entry_(entry) {}
    KeyedMutex* owner_;
    Entries::iterator entry_;
  };

  // Waits until no other Guard of `key` is held, and holds it.
  [[nodiscard]] Guard lock(const std::string& key);

 private:
  std::mutex entries_mutex_;  // guards `entries_` and each entry's `users`
  Entries entries_;
};

}  // namespace zarvi::base
