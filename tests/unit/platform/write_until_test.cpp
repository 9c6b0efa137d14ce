// A FIFO or a device written as it is, within a deadline: what waits (a FIFO without a reader, a
// reader that takes nothing) gives up at the deadline; what has a reader is written whole.
#include "platform/write_until.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/planted_fifo.h"
#include "support/scratch_folder.h"

namespace zarvi::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Step = base::WholeFileError::Step;

// More than a pipe holds, so that the writer has to wait for room.
const std::string kMuchMoreThanAPipeHolds(1 << 20, 'x');

// What the other end of the FIFO does while the write runs.
enum class Reader { None, TakesEverything, TakesNothing };

struct Outcome {
  std::optional<base::WholeFileError> error;
  std::string read;
};

Outcome write_to_fifo(const fs::path& fifo, Reader reader, Clock::time_point deadline) {
  std::string read;
  std::thread other_end;
  base::UniqueFd held;
  if (reader == Reader::TakesNothing) held.reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (reader == Reader::TakesEverything) {
    other_end = std::thread([&] {
      const base::UniqueFd in(::open(fifo.c_str(), O_RDONLY | O_CLOEXEC));
      char chunk[65536];
      for (ssize_t n; (n = ::read(in.get(), chunk, sizeof chunk)) > 0;) read.append(chunk, static_cast<std::size_t>(n));
    });
  }
  const auto written = write_in_place_until(fifo, kMuchMoreThanAPipeHolds, deadline);
  if (other_end.joinable()) {
    // A write that never opened the FIFO leaves the reader waiting for a writer: this one ends it.
    if (!written) base::UniqueFd(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    other_end.join();
  }
  return {written ? std::nullopt : std::optional(written.error()), std::move(read)};
}

TEST(WriteUntil, AFifoIsWrittenWhileItIsReadAndGivenUpAtTheDeadlineOtherwise) {
  const zarvi::testing::ScratchFolder scratch("write-until");
  const fs::path fifo = scratch.path() / "fifo";
  struct Case {
    Reader reader;
    std::optional<Step> gives_up_at;
  };
  const Case cases[] = {
      {Reader::None, Step::Open},
      {Reader::TakesNothing, Step::Write},
      {Reader::TakesEverything, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reader));
    zarvi::testing::plant_fifo(fifo);
    // Far off for a reader that takes everything: that write must not need it.
    const Clock::time_point deadline = Clock::now() + (c.gives_up_at ? 200ms : 60s);
    const Outcome outcome = write_to_fifo(fifo, c.reader, deadline);
    if (c.gives_up_at) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.error->step, *c.gives_up_at);
      EXPECT_EQ(outcome.error->error, ETIMEDOUT) << std::strerror(outcome.error->error);
    } else {
      EXPECT_FALSE(outcome.error) << std::strerror(outcome.error->error);
      EXPECT_EQ(outcome.read, kMuchMoreThanAPipeHolds);
    }
  }
}

TEST(WriteUntil, WhatCanNeverTakeTheBytesFailsAtOnceAndADeviceIsWritten) {
  const zarvi::testing::ScratchFolder scratch("write-until");
  // A socket in the file system cannot be opened; only a FIFO is worth opening again.
  const fs::path socket_path = scratch.path() / "socket";
  const base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const auto refused = write_in_place_until(socket_path, "x", Clock::now() + 60s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().step, Step::Open);
  EXPECT_EQ(refused.error().error, ENXIO);

  const auto full = write_in_place_until("/dev/full", "x", Clock::now() + 60s);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().step, Step::Write);
  EXPECT_EQ(full.error().error, ENOSPC);

  EXPECT_TRUE(write_in_place_until("/dev/null", kMuchMoreThanAPipeHolds, Clock::time_point::max()));
}

}  // namespace
}  // namespace zarvi::platform
