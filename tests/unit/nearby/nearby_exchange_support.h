// Devices for exchange tests: a nearby exchange whose listener is open, and a raw client that
// speaks the frame format by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "nearby/nearby.h"
#include "nearby/nearby_snapshot.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::nearby::testing {

struct Device {
  std::shared_ptr<Nearby> nearby;
  std::uint16_t port = 0;
};

// A visible device listening on `where`, with the given clock and limits.
[[nodiscard]] Device open_device(platform::net::ListenOn where, WallClockMs clock = {}, NearbyTimings timings = {});

// Waits (a bounded number of short sleeps) until `done` holds for the device's snapshot; false
// when it never did.
[[nodiscard]] bool wait_for_snapshot(Nearby& nearby, const std::function<bool(const NearbySnapshot&)>& done);
[[nodiscard]] std::size_t pending_count(Nearby& nearby);

// A connected client socket from `source` (0 for any) to `address`:`port`; invalid on failure.
[[nodiscard]] base::UniqueFd connect_raw(std::string_view address, std::uint16_t port, std::string_view source = {});

void send_frame(int fd, std::string_view body);
// Everything the peer sends until it closes (or resets).
[[nodiscard]] std::string read_to_end(int fd);
// True when the peer has neither sent anything nor closed: the connection is still served.
[[nodiscard]] bool still_open(int fd);
// The 4-byte big-endian length of `size`, then `body`.
[[nodiscard]] std::string framed(std::string_view body);

}  // namespace zarvi::nearby::testing
