// The nearby record of one device: the peer table that discovery fills, the inbound invites that
// wait for the user's answer, the memory of recent nonces, this device's advert and its flags.
// One Poisonable lock guards all of it (see nearby.h); nothing here is held across a network wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ip_address.h"
#include "nearby/nearby_answer_channel.h"

namespace zarvi::platform::net {
class TcpListener;
}

namespace zarvi::nearby {

inline constexpr std::string_view kNearbyStatePoisoned = "nearby state poisoned";
inline constexpr std::size_t kMaxPeers = 128;
inline constexpr std::size_t kMaxPendingInvites = 32;
inline constexpr std::size_t kMaxRecentNonces = 4096;

struct NearbyPeer {
  std::string name;  // trimmed, at most 32 characters, "Someone" when the advert had none
  char kind = 'd';   // 'm' mobile, 'd' desktop
  // The advert's first address; a link-local IPv6 one keeps the interface the advert arrived on.
  base::IpAddress address;
  std::uint16_t exchange_port = 0;
  std::uint16_t transport_port = 0;  // 0: the peer offers no native transport
  // The sender of the response that carried the advert's SRV record, which bounds that sender's
  // share of the table; nothing when unknown.
  std::optional<base::IpAddress> advert_source{};
};

struct PendingInvite {
  std::string exchange_id;  // 12 characters of nearby_random_code
  std::string from_name;    // always "Someone": the invite carries no sender name
  std::string token;
  std::shared_ptr<AnswerChannel> answer;
};

struct NearbyState {
  // Keyed by the advert's full service name, which is the peer id the page sees.
  std::map<std::string, NearbyPeer> peers;
  // In order of arrival; at most kMaxPendingInvites.
  std::vector<PendingInvite> pending_invites;
  // Nonces of queued invites, oldest first; at most kMaxRecentNonces.
  std::deque<std::string> recent_nonces;
  std::optional<std::string> instance;
  std::optional<std::uint16_t> exchange_port;
  bool visible = false;
  bool browsing = false;
  // The bound exchange listener, once there is one; it lives until the process ends.
  std::shared_ptr<platform::net::TcpListener> exchange_listener;
};

// True when `nonce` is new (it is now remembered, the oldest dropped past the limit); false when
// it was seen before (nothing changes). Called with the state locked.
[[nodiscard]] bool nearby_note_nonce(std::deque<std::string>& recent_nonces, std::string_view nonce);

}  // namespace zarvi::nearby
