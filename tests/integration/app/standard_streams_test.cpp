// Closed standard streams stay taken: a child started with some of descriptors 0 to 2 closed
// occupies them, so the next file it opens gets another number and a write to the closed stream
// fails with EBADF instead of reaching that file.
#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "support/child_process.h"

namespace zarvi::app {
namespace {

// What the child found, as its exit code.
enum Finding : int { Fine = 0, CallFailed = 10, NextFileTookAStream = 11, WriteDidNotFailWithEbadf = 12, OpenStreamChanged = 13 };

int check_in_child(const std::vector<int>& closed) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 99;
  // An open stream must be left alone: 1 is a pipe unless the case closes it.
  // (its read end stays open in the child, so the write below has a reader).
  ::dup2(pipe_fds[1], 1);
  ::close(pipe_fds[1]);
  for (const int fd : closed) ::close(fd);

  if (!occupy_closed_standard_streams()) return CallFailed;
  const int next = ::open("/dev/zero", O_RDONLY);
  if (next <= 2) return NextFileTookAStream;
  for (const int fd : closed) {
    errno = 0;
    if (::write(fd, "x", 1) != -1 || errno != EBADF) return WriteDidNotFailWithEbadf;
  }
  const bool stdout_closed = std::find(closed.begin(), closed.end(), 1) != closed.end();
  if (!stdout_closed && ::write(1, "x", 1) != 1) return OpenStreamChanged;
  return Fine;
}

TEST(StandardStreams, ClosedOnesAreTakenAndWritesToThemFail) {
  const std::vector<std::vector<int>> cases = {{1}, {2}, {0}, {0, 2}, {0, 1, 2}, {}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    auto child = zarvi::testing::ChildProcess::fork_running([&closed] { return check_in_child(closed); });
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->wait_exit(std::chrono::seconds(60)), Fine);
  }
}

}  // namespace
}  // namespace zarvi::app
