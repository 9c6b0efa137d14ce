/*
 * Turns a peer address into a fixed 16-byte key and keeps, under one mutex, a total and a count
 * per key. A connection's key goes to try_admit first; after a true result the same key must go to
 * release once, since each release takes one off both counts.
 */
#include "platform/net/connection_counts.h"

#include <netinet/in.h>

#include <cstring>

namespace zarvi::platform::net {

SourceKey source_key(const sockaddr* peer) {
  SourceKey key{};
  if (peer == nullptr) return key;
  if (peer->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(peer);
    // Bytes 0 to 9 stay zero from the initialisation, which with these two gives the IPv4-mapped
    // prefix.
    key[10] = 0xff;
    key[11] = 0xff;
    std::memcpy(key.data() + 12, &v4->sin_addr, 4);
  } else if (peer->sa_family == AF_INET6) {
    std::memcpy(key.data(), &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, key.size());
  }
  return key;
}

bool ConnectionCounts::try_admit(const SourceKey& source) {
  const std::lock_guard lock(mutex_);
  if (total_ >= max_total_) return false;
  const auto found = per_source_.find(source);
  const std::size_t from_source = found == per_source_.end() ? 0 : found->second;
  if (from_source >= max_per_source_) return false;
  per_source_[source] = from_source + 1;
  ++total_;
  return true;
}

void ConnectionCounts::release(const SourceKey& source) {
  const std::lock_guard lock(mutex_);
  const auto found = per_source_.find(source);
  if (found == per_source_.end()) return;
  --total_;
  // Erasing at zero keeps the map from growing with every source ever seen.
  if (--found->second == 0) per_source_.erase(found);
}

}  // namespace zarvi::platform::net
