// The nearby exchange of one device: its state behind one lock, the wall clock that invites are
// dated and checked by, and the time limits of the exchange. The program has one for the whole
// process (nearby_process()); tests make their own, with a clock of their choosing, and run two
// devices in one process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/ip_address.h"
#include "base/poisonable.h"
#include "base/result.h"
#include "nearby/nearby_state.h"

namespace zarvi::nearby {

// Milliseconds since 1970-01-01 UTC; a clock before that reads 0.
using WallClockMs = std::function<std::uint64_t()>;

struct NearbyTimings {
  std::chrono::milliseconds connect{8'000};
  // The inviting side's wait for the answer frame; it also bounds writing a frame on either side,
  // so that a peer that stops reading cannot hold a thread for ever.
  std::chrono::milliseconds answer_read{180'000};
  std::chrono::milliseconds invite_read{30'000};   // the invited side's wait for the invite frame
  std::chrono::milliseconds answer_wait{180'000};  // how long an invite waits for the user
};

class Nearby {
 public:
  using State = base::Poisonable<NearbyState>;

  [[nodiscard]] static std::shared_ptr<Nearby> create(WallClockMs clock = {}, NearbyTimings timings = {});

  // The state, or "nearby state poisoned" once a holder has left by an exception.
  [[nodiscard]] Result<State::Guard> lock() { return state_.lock(kNearbyStatePoisoned); }
  [[nodiscard]] State& state() { return state_; }

  [[nodiscard]] std::uint64_t now_ms() const { return clock_(); }
  [[nodiscard]] const NearbyTimings& timings() const { return timings_; }

 private:
  Nearby(WallClockMs clock, NearbyTimings timings) : clock_(std::move(clock)), timings_(timings) {}

  State state_;
  WallClockMs clock_;
  NearbyTimings timings_;
};

// The one exchange of the process, made on first use and kept until the process ends.
[[nodiscard]] const std::shared_ptr<Nearby>& nearby_process();

// The address and native transport port of the peer with this id; nothing when the id is unknown,
// its transport port is 0, or the state is poisoned.
[[nodiscard]] std::optional<std::pair<base::IpAddress, std::uint16_t>> nearby_peer_transport_addr(
    Nearby& nearby, const std::string& peer_id);

}  // namespace zarvi::nearby
