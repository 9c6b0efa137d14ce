#include "platform/write_until.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "base/unique_fd.h"

namespace zarvi::platform {

namespace {

using Clock = std::chrono::steady_clock;
using Step = base::WholeFileError::Step;

std::unexpected<base::WholeFileError> failed(Step step, int error) {
  return std::unexpected(base::WholeFileError{step, error});
}

bool passed(Clock::time_point deadline) { return Clock::now() >= deadline; }

// What is left until `deadline` as poll(2) takes it: -1 for no deadline.
int poll_ms(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

bool names_a_fifo(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opens without waiting for a reader; a FIFO that has none is tried again until the deadline.
std::expected<base::UniqueFd, int> open_until(const std::filesystem::path& path, Clock::time_point deadline) {
  for (;;) {
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.valid()) return fd;
    // ENXIO is also what a socket or a device without its hardware gives: only a FIFO may get a reader.
    if (errno == EINTR) continue;
    if (errno != ENXIO || !names_a_fifo(path)) return std::unexpected(errno);
    if (passed(deadline)) return std::unexpected(ETIMEDOUT);
    std::this_thread::sleep_for(std::min<Clock::duration>(kReaderLook, deadline - Clock::now()));
  }
}

// Waits until `fd` takes bytes again: 0, or ETIMEDOUT, or poll's errno.
int wait_for_room(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd room{.fd = fd, .events = POLLOUT, .revents = 0};
    const int ready = ::poll(&room, 1, poll_ms(deadline));
    if (ready > 0) return 0;  // writable, or an error the next write reports
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::expected<void, base::WholeFileError> write_in_place_until(const std::filesystem::path& path,
                                                               std::string_view bytes, Clock::time_point deadline) {
  auto fd = open_until(path, deadline);
  if (!fd) return failed(Step::Open, fd.error());
  while (!bytes.empty()) {
    if (passed(deadline)) return failed(Step::Write, ETIMEDOUT);
    const ssize_t n = ::write(fd->get(), bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return failed(Step::Write, errno);
    if (const int error = wait_for_room(fd->get(), deadline); error != 0) return failed(Step::Write, error);
  }
  // A failing close counts as writing: the bytes may not have reached the file.
  if (::close(fd->release()) != 0) return failed(Step::Write, errno);
  return {};
}

}  // namespace zarvi::platform
