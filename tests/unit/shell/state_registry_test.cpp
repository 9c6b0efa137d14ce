/*
 * Stores one value per type in a StateRegistry and checks how it is read back, also from several
 * threads. Registration with emplace has to come before get, which ends the process for an unknown
 * type, whereas find returns null. A second registration of a type ends the process too.
 */
#include "shell/state_registry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvi::shell {
namespace {

// Like the real managed state: guards itself and can be neither copied nor moved.
struct RecentItems {
  std::mutex mutex;
  std::vector<std::string> items;
};

struct JobRequest {
  std::string tool_id;
};

// Looked up but not registered in these tests, to get the null result from find.
struct NeverRegistered {};

class StateRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StateRegistryTest, EveryReaderSharesTheOneValuePerType) {
  StateRegistry states;
  states.emplace<RecentItems>();
  states.emplace<JobRequest>(JobRequest{"qr-code"});

  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&states, i] {
      // The registry hands out a reference to the shared object, so the threads have to take its
      // own mutex before changing the list.
      RecentItems& recent = states.get<RecentItems>();
      std::lock_guard lock(recent.mutex);
      recent.items.push_back(std::to_string(i));
    });
  }
  // All writers must be finished before the list is read below, because that read takes no lock.
  for (std::thread& t : writers) t.join();

  EXPECT_EQ(states.get<RecentItems>().items.size(), 4u);
  EXPECT_EQ(&states.get<RecentItems>(), states.find<RecentItems>());
  EXPECT_EQ(states.get<JobRequest>().tool_id, "qr-code");
  EXPECT_EQ(states.find<NeverRegistered>(), nullptr);
}

TEST_F(StateRegistryTest, ReadingAnUnregisteredTypeStopsTheProcess) {
  // One type is registered and another is read, so the failure concerns the type and not an empty
  // registry. The parentheses are escaped because the message is matched as a regular expression.
  EXPECT_EXIT(
      {
        StateRegistry states;
        states.emplace<JobRequest>();
        [[maybe_unused]] auto& missing = states.get<RecentItems>();
      },
      ::testing::ExitedWithCode(101), "^state not managed for the type zarvi::shell::\\(anonymous namespace\\)::RecentItems\n$");
}

// The types match although the values "a" and "b" differ; the second value does not replace the
// first.
TEST_F(StateRegistryTest, RegisteringATypeTwiceStopsTheProcess) {
  EXPECT_EXIT(
      {
        StateRegistry states;
        states.emplace<JobRequest>(JobRequest{"a"});
        states.emplace<JobRequest>(JobRequest{"b"});
      },
      ::testing::ExitedWithCode(101), "state already managed for the type .*JobRequest");
}

}  // namespace
}  // namespace zarvi::shell
