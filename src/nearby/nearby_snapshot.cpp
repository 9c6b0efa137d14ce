/*
 * Copies the nearby state into plain views and turns those into JSON in a second, separate step.
 * The views hold their own strings, so serializing needs neither the state nor its lock.
 */
#include "nearby/nearby_snapshot.h"

namespace zarvi::nearby {

namespace {

// Peers come out in the map's key order, so the list stays sorted by id however the adverts
// arrived.
std::vector<NearbyPeerView> nearby_peer_list(const NearbyState& state) {
  std::vector<NearbyPeerView> peers;
  peers.reserve(state.peers.size());
  for (const auto& [id, peer] : state.peers) {
    // Every kind other than 'm' is shown as "desktop", the default 'd' included.
    peers.push_back({.id = id, .name = peer.name, .kind = peer.kind == 'm' ? "mobile" : "desktop"});
  }
  return peers;
}

// Keeps the order of arrival. The answer channel stays behind in the state; a view carries only
// text.
std::vector<NearbyInviteView> nearby_invite_list(const NearbyState& state) {
  std::vector<NearbyInviteView> invites;
  invites.reserve(state.pending_invites.size());
  for (const PendingInvite& invite : state.pending_invites) {
    invites.push_back({.exchange_id = invite.exchange_id, .from_name = invite.from_name, .token = invite.token});
  }
  return invites;
}

nlohmann::ordered_json nearby_peer_view_serialize(const NearbyPeerView& peer) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = peer.id;
  json["name"] = peer.name;
  json["kind"] = peer.kind;
  return json;
}

nlohmann::ordered_json nearby_invite_view_serialize(const NearbyInviteView& invite) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["exchangeId"] = invite.exchange_id;
  json["fromName"] = invite.from_name;
  json["token"] = invite.token;
  return json;
}

}  // namespace

Result<NearbySnapshot> nearby_snapshot(Nearby& nearby) {
  auto state = ZARVI_TRY(nearby.lock());
  // Both lists are built while `state` still holds the lock, so they describe the same moment.
  return NearbySnapshot{.peers = nearby_peer_list(*state), .invites = nearby_invite_list(*state)};
}

nlohmann::ordered_json nearby_snapshot_serialize(const NearbySnapshot& snapshot) {
  // Made an array explicitly, so that an empty list is written as [] and not as null.
  nlohmann::ordered_json peers = nlohmann::ordered_json::array();
  for (const NearbyPeerView& peer : snapshot.peers) peers.push_back(nearby_peer_view_serialize(peer));
  nlohmann::ordered_json invites = nlohmann::ordered_json::array();
  for (const NearbyInviteView& invite : snapshot.invites) invites.push_back(nearby_invite_view_serialize(invite));
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["peers"] = std::move(peers);
  json["invites"] = std::move(invites);
  return json;
}

}  // namespace zarvi::nearby
