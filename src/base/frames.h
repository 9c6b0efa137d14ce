// Length-prefixed frames: a 4-byte big-endian body length, then the body. Each protocol that uses
// them (render server, nearby exchange, native transport) has its own limit and its own error
// texts, so the errors here say only which step failed and why; the caller words them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::base {

inline constexpr std::size_t kFrameHeaderSize = 4;
// Bodies up to this size go out together with their length in one write.
inline constexpr std::size_t kCoalescedFrameLimit = 131'072;

struct FrameReadError {
  enum class Step {
    Length,     // the 4 length bytes could not be read
    Empty,      // the length is 0
    OverLimit,  // the length is above the caller's limit; the body was not read
    Body,       // the body could not be read
  };
  Step step;
  std::uint32_t length = 0;  // the announced length (Empty, OverLimit, Body)
  std::string cause;         // the system's error text (Length, Body)
};

struct FrameWriteError {
  enum class Step {
    TooLarge,  // the body does not fit the 32-bit length; nothing was written
    Length,    // writing the frame failed (the length and the body go out as one write)
    Body,      // writing the body failed (for writers that send the body on its own)
  };
  Step step;
  std::string cause;  // the system's error text (Length, Body)
};

// Reads exactly `out.size()` bytes from `fd`, retrying short reads and EINTR. End of stream before
// that is an error of its own ("the connection closed early").
[[nodiscard]] Result<void> read_exact(int fd, std::span<char> out);

// Writes all of `bytes` to `fd`. Sockets are written without SIGPIPE.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

// Where a frame comes from and goes to: a plain descriptor, or a socket whose reads and writes
// share one deadline. Each fills or sends everything, or gives the worded cause.
using ReadExact = std::function<Result<void>(std::span<char>)>;
using WriteAll = std::function<Result<void>(std::string_view)>;

// Reads one frame whose body must be 1 to `limit` bytes. The body buffer is allocated only after
// the length has passed the limit, and at exactly that length.
[[nodiscard]] std::expected<std::string, FrameReadError> read_frame(const ReadExact& read, std::uint32_t limit);
[[nodiscard]] std::expected<std::string, FrameReadError> read_frame(int fd, std::uint32_t limit);

// Writes one frame: a body up to kCoalescedFrameLimit together with its length as one buffer
// handed to one write; a larger body after its length, without a copy.
[[nodiscard]] std::expected<void, FrameWriteError> write_frame(const WriteAll& write, std::string_view body);
[[nodiscard]] std::expected<void, FrameWriteError> write_frame(int fd, std::string_view body);

// The 4 big-endian length bytes of a body of `size` bytes (size must fit 32 bits).
[[nodiscard]] std::string frame_header(std::uint32_t size);

}  // namespace zarvi::base
