/*
 * Sorts errno values into the kinds that callers branch on; the two fixed errors serve callers
 * that notice a time-out or an end of stream without an errno value.
 */
#include "platform/net/io_error.h"

#include <cerrno>
#include <cstring>

namespace zarvi::platform::net {

IoError io_error_from_errno(int error) {
  switch (error) {
    case EAGAIN:  // a socket time-out set with SO_RCVTIMEO/SO_SNDTIMEO
    case ETIMEDOUT:
      // Equal to the error of a passed deadline, so callers handle one kind of time-out.
      return io_timed_out();
    case ECONNRESET:
    case EPIPE:
      return IoError{IoErrorKind::Reset, std::strerror(error)};
    default:
      return IoError{IoErrorKind::Other, std::strerror(error)};
  }
}

IoError io_timed_out() { return IoError{IoErrorKind::TimedOut, "timed out"}; }

IoError io_closed_early() { return IoError{IoErrorKind::Closed, "the connection closed early"}; }

}  // namespace zarvi::platform::net
