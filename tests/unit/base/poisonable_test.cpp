#include "base/poisonable.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zarvi::base {
namespace {

using State = Poisonable<std::vector<int>>;

// Pushes 1 under the lock, then leaves as `leave` says.
void hold_and(State& state, const std::function<void()>& leave) {
  auto guard = state.lock("state poisoned");
  ASSERT_TRUE(guard) << guard.error();
  (*guard)->push_back(1);
  leave();
}

// Takes and releases the lock while an exception is already unwinding the stack.
struct LocksInDestructor {
  State& state;
  ~LocksInDestructor() {
    auto guard = state.lock("state poisoned");
    if (guard) (*guard)->push_back(2);
  }
};

TEST(Poisonable, OnlyAHolderLeftByAnExceptionPoisons) {
  struct Case {
    const char* name;
    std::function<void(State&)> run;
    bool poisoned;
  };
  const Case cases[] = {
      {"released normally", [](State& s) { hold_and(s, [] {}); }, false},
      {"exception caught inside the holder's scope",
       [](State& s) {
         hold_and(s, [] {
           try {
             throw std::runtime_error("handled");
           } catch (const std::exception&) {
           }
         });
       },
       false},
      {"lock taken and released during someone else's unwinding",
       [](State& s) {
         try {
           LocksInDestructor locker{s};
           throw std::runtime_error("unrelated");
         } catch (const std::exception&) {
         }
       },
       false},
      {"holder unwound",
       [](State& s) {
         try {
           hold_and(s, [] { throw std::runtime_error("boom"); });
         } catch (const std::exception&) {
         }
       },
       true},
      {"moved guard unwound",
       [](State& s) {
         try {
           auto guard = s.lock("state poisoned");
           std::optional<State::Guard> moved(std::move(*guard));
           throw std::runtime_error("boom");
         } catch (const std::exception&) {
         }
       },
       true},
      {"holder on another thread unwound",
       [](State& s) {
         std::thread([&s] {
           try {
             hold_and(s, [] { throw 7; });
           } catch (int) {
           }
         }).join();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    c.run(state);
    EXPECT_EQ(state.is_poisoned(), c.poisoned);
    const auto again = state.lock("nearby state poisoned");
    if (c.poisoned) {
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error(), "nearby state poisoned");
    } else {
      EXPECT_TRUE(again);
    }
  }
}

TEST(Poisonable, PoisonStaysAndTheValueCanStillBeTakenOver) {
  State state;
  try {
    hold_and(state, [] { throw std::runtime_error("boom"); });
  } catch (const std::exception&) {
  }
  {
    auto guard = state.lock_ignoring_poison();
    EXPECT_EQ(*guard, std::vector<int>({1}));  // what the failed holder left
    guard->push_back(3);
  }
  EXPECT_TRUE(state.is_poisoned());
  const auto later = state.lock("registry poisoned");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "registry poisoned");
}

}  // namespace
}  // namespace zarvi::base
