/*
 * Checks a descriptor that one thread makes readable to end another thread's poll. A wake stays
 * pending until it is drained, and several wakes before a drain are cleared together.
 */
#include "platform/wake_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace zarvi::platform {
namespace {

// A timeout of 0 only asks for the present state, without waiting or using up the wake.
bool readable(const WakeFd& wake) {
  pollfd entry{.fd = wake.fd(), .events = POLLIN, .revents = 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(WakeFd, ReadableFromAWakeUntilDrainedAndWakesBeforeCountAsOne) {
  const auto wake = WakeFd::create();
  ASSERT_TRUE(wake.has_value()) << wake.error();
  EXPECT_FALSE(readable(*wake));
  wake->wake();
  wake->wake();
  EXPECT_TRUE(readable(*wake));
  wake->drain();
  EXPECT_FALSE(readable(*wake));
  // Draining what is already drained does not block.
  wake->drain();
  EXPECT_FALSE(readable(*wake));
}

TEST(WakeFd, AWakeFromAnotherThreadEndsAPoll) {
  const auto wake = WakeFd::create();
  ASSERT_TRUE(wake.has_value()) << wake.error();
  std::thread waker([&] { wake->wake(); });
  pollfd entry{.fd = wake->fd(), .events = POLLIN, .revents = 0};
  // The wake may come before the poll starts and still ends it, as it stays pending. The 30
  // seconds only turn a lost wake into a failure instead of a hang. EXPECT lets the test go on to
  // the join, without which destroying the thread would end the process.
  EXPECT_EQ(::poll(&entry, 1, 30'000), 1);
  waker.join();
}

TEST(WakeFd, IsNotInheritedByChildPrograms) {
  const auto wake = WakeFd::create();
  ASSERT_TRUE(wake.has_value()) << wake.error();
  EXPECT_NE(::fcntl(wake->fd(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace zarvi::platform
