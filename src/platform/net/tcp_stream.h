// One accepted TCP connection: reads and writes bounded by a deadline, errors that keep their
// kind, and the peer's address as the listener saw it. Sends never raise SIGPIPE.
#pragma once

#include <sys/socket.h>

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/net/deadline.h"
#include "platform/net/io_error.h"

namespace zarvi::platform::net {

enum class SmallWrites { Immediate, Coalesced };

class TcpStream {
 public:
  TcpStream(base::UniqueFd fd, const sockaddr_storage& peer, socklen_t peer_length);

  // Fills `out` completely by `deadline`. End of stream first is IoErrorKind::Closed.
  [[nodiscard]] std::expected<void, IoError> read_exact(std::span<char> out,
                                                        std::optional<Deadline> deadline);

  // Sends all of `bytes` by `deadline`.
  [[nodiscard]] std::expected<void, IoError> write_all(std::string_view bytes,
                                                       std::optional<Deadline> deadline);

  // Another handle of the same connection (a duplicated descriptor, close-on-exec), for a reader
  // or a closer beside the writer. The error is the operating system's text.
  [[nodiscard]] Result<TcpStream> try_clone() const;

  // Whether a small write goes out at once (TCP_NODELAY) or waits to join later ones while earlier
  // data is unacknowledged (Nagle's algorithm, the default). The error is the system's text.
  [[nodiscard]] Result<void> set_small_writes(SmallWrites mode);

  // Ends both directions at once; the peer sees end of stream without a reply.
  void shutdown_both();

  // Whether the peer has ended its side or the connection failed, looked at without waiting and
  // without taking any data that waits to be read.
  [[nodiscard]] bool peer_has_closed() const;

  [[nodiscard]] const sockaddr* peer() const { return reinterpret_cast<const sockaddr*>(&peer_); }
  [[nodiscard]] socklen_t peer_length() const { return peer_length_; }
  [[nodiscard]] int fd() const { return fd_.get(); }

 private:
  base::UniqueFd fd_;
  sockaddr_storage peer_{};
  socklen_t peer_length_ = 0;
};

}  // namespace zarvi::platform::net
