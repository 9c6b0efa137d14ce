// What `nearby_poll` answers: the peers of the table and the invites that wait for an answer, both
// copied under one hold of the lock and written after it is released, keys in their fixed order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/result.h"
#include "nearby/nearby.h"

namespace zarvi::nearby {

struct NearbyPeerView {
  std::string id;
  std::string name;
  std::string kind;  // "mobile" or "desktop"
};

struct NearbyInviteView {
  std::string exchange_id;
  std::string from_name;
  std::string token;
};

struct NearbySnapshot {
  std::vector<NearbyPeerView> peers;
  std::vector<NearbyInviteView> invites;
};

// The snapshot, or "nearby state poisoned".
[[nodiscard]] Result<NearbySnapshot> nearby_snapshot(Nearby& nearby);

// {"peers":[{"id","name","kind"}…],"invites":[{"exchangeId","fromName","token"}…]}
[[nodiscard]] nlohmann::ordered_json nearby_snapshot_serialize(const NearbySnapshot& snapshot);

}  // namespace zarvi::nearby
