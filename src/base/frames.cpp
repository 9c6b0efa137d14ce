#include "base/frames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace zarvi::base {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// send() with MSG_NOSIGNAL keeps a peer that hung up from killing the process with SIGPIPE; for
// descriptors that are not sockets (pipes in tests) plain write() is the only choice.
ssize_t write_some(int fd, const char* data, std::size_t size) {
  const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) return ::write(fd, data, size);
  return n;
}

}  // namespace

Result<void> read_exact(int fd, std::span<char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return fail("the connection closed early");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write_some(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string frame_header(std::uint32_t size) {
  return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                     static_cast<char>(size >> 8), static_cast<char>(size)};
}

std::expected<std::string, FrameReadError> read_frame(int fd, std::uint32_t limit) {
  return read_frame([fd](std::span<char> out) { return read_exact(fd, out); }, limit);
}

std::expected<void, FrameWriteError> write_frame(int fd, std::string_view body) {
  return write_frame([fd](std::string_view bytes) { return write_all(fd, bytes); }, body);
}

std::expected<std::string, FrameReadError> read_frame(const ReadExact& read_exact, std::uint32_t limit) {
  using Step = FrameReadError::Step;
  std::array<char, kFrameHeaderSize> header{};
  if (auto read = read_exact(header); !read) {
    return std::unexpected(FrameReadError{Step::Length, 0, std::move(read).error()});
  }
  std::uint32_t length = 0;
  for (char byte : header) length = (length << 8) | static_cast<unsigned char>(byte);

  if (length == 0) return std::unexpected(FrameReadError{Step::Empty, 0, {}});
  if (length > limit) return std::unexpected(FrameReadError{Step::OverLimit, length, {}});

  std::string body(length, '\0');
  if (auto read = read_exact(body); !read) {
    return std::unexpected(FrameReadError{Step::Body, length, std::move(read).error()});
  }
  return body;
}

std::expected<void, FrameWriteError> write_frame(const WriteAll& write_all, std::string_view body) {
  using Step = FrameWriteError::Step;
  if (body.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(FrameWriteError{Step::TooLarge, {}});
  }
  const std::string header = frame_header(static_cast<std::uint32_t>(body.size()));
  // A small frame leaves as one buffer: as two small writes its body would wait for the peer's
  // delayed acknowledgement of the length (Nagle). A large body fills whole segments anyway, and
  // is not copied (render replies can be many megabytes).
  if (body.size() <= kCoalescedFrameLimit) {
    std::string frame;
    frame.reserve(header.size() + body.size());
    frame += header;
    frame += body;
    if (auto written = write_all(frame); !written) {
      return std::unexpected(FrameWriteError{Step::Length, std::move(written).error()});
    }
    return {};
  }
  if (auto written = write_all(header); !written) {
    return std::unexpected(FrameWriteError{Step::Length, std::move(written).error()});
  }
  if (auto written = write_all(body); !written) {
    return std::unexpected(FrameWriteError{Step::Body, std::move(written).error()});
  }
  return {};
}

}  // namespace zarvi::base
