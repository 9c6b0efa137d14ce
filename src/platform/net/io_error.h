// How a socket read, write or accept failed. The kind survives so that each caller can word the
// failure for its own protocol ("timed out", "the connection closed early", …); `text` is a
// ready wording of the cause for callers that only pass it on.
#pragma once

#include <string>

namespace zarvi::platform::net {

enum class IoErrorKind {
  TimedOut,  // the deadline passed first
  Reset,     // the peer reset the connection
  Closed,    // the peer closed its side before we had all we wanted, or the listener was stopped
  Other,     // any other system error
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string text;  // "timed out", "the connection closed early", or the system's error text
};

// The error for a failed call that left `error` in errno.
[[nodiscard]] IoError io_error_from_errno(int error);
[[nodiscard]] IoError io_timed_out();
[[nodiscard]] IoError io_closed_early();

}  // namespace zarvi::platform::net
