// A mutex around a value that remembers a holder which left by an exception: the guard notices
// that it is destroyed during stack unwinding and marks the value poisoned, because the holder
// may have left it half-changed. From then on every lock() reports the caller's message (for
// example "nearby state poisoned"); the mark stays for the life of the object. A caller whose
// feature goes on regardless takes the value with lock_ignoring_poison().
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace zarvi::base {

template <class T>
class Poisonable {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_lock_(other.exceptions_at_lock_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    ~Guard() {
      // More exceptions in flight than when the lock was taken: this holder is being unwound.
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_lock_) {
        owner_->poisoned_.store(true, std::memory_order_relaxed);
      }
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }

    // For waiting on a std::condition_variable; the guard must hold the lock again afterwards.
    std::unique_lock<std::mutex>& unique_lock() { return lock_; }

   private:
    friend class Poisonable;
    explicit Guard(Poisonable& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_lock_(std::uncaught_exceptions()) {}

    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
  };

  template <class... Args>
  explicit Poisonable(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Poisonable(const Poisonable&) = delete;
  Poisonable& operator=(const Poisonable&) = delete;

  // The value, or `poisoned_message` once a holder has left by an exception.
  [[nodiscard]] Result<Guard> lock(std::string_view poisoned_message) {
    Guard guard(*this);
    if (poisoned_.load(std::memory_order_relaxed)) return fail(std::string(poisoned_message));
    return Result<Guard>(std::in_place, std::move(guard));
  }

  // The value whatever an earlier holder left behind; the poison mark stays.
  [[nodiscard]] Guard lock_ignoring_poison() { return Guard(*this); }

  [[nodiscard]] bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace zarvi::base
