// The connections a server serves at once, counted in total and per source address, so that one
// host cannot take every slot: a connection is admitted only while both counts are under their
// caps, and counts until it is released. The source of a TCP connection is the address that
// completed the handshake, so it cannot be forged from elsewhere.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

namespace zarvi::platform::net {

inline constexpr std::size_t kNoCapPerSource = std::numeric_limits<std::size_t>::max();

// An IPv4 source and its IPv4-mapped IPv6 form are one key; the port plays no part.
using SourceKey = std::array<std::uint8_t, 16>;
[[nodiscard]] SourceKey source_key(const sockaddr* peer);

class ConnectionCounts {
 public:
  ConnectionCounts(std::size_t max_total, std::size_t max_per_source) noexcept
      : max_total_(max_total), max_per_source_(max_per_source) {}

  // Counts one more connection from `source`, or nothing when either cap is reached.
  [[nodiscard]] bool try_admit(const SourceKey& source);
  // Ends the count of a connection that try_admit admitted.
  void release(const SourceKey& source);

 private:
  const std::size_t max_total_;
  const std::size_t max_per_source_;
  std::mutex mutex_;
  std::size_t total_ = 0;
  std::map<SourceKey, std::size_t> per_source_;  // only sources with a connection served
};

}  // namespace zarvi::platform::net
