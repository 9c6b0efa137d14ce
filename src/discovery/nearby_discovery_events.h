// What the events of a browse do to the peer table: a resolved advert of another device becomes an
// entry, a removed one goes. This device's own advert never enters; the table holds at most
// nearby::kMaxPeers entries, and at the limit only known peers are updated. One sender's adverts hold at
// most kMaxPeersPerSource entries, so one host on the link cannot fill the table; its further
// adverts are dropped, however much room is left. Senders can be forged on a link: this raises the
// cost of a flood, it does not end it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nearby/mdns/browse_events.h"
#include "nearby/nearby.h"

namespace zarvi::discovery {

inline constexpr std::string_view kNearbyServiceType = "_zarvi._tcp.local.";
inline constexpr std::string_view kUnnamedPeer = "Someone";
inline constexpr std::size_t kMaxPeersPerSource = 16;

// The full name of an advert: the instance name, a dot and the service type.
[[nodiscard]] std::string nearby_advert_full_name(std::string_view instance);

// The TXT "t" value as a port: an optional "+" then decimal digits, at most 65535; anything else
// (absent, empty, a sign alone, "-", other characters, too large) is 0, "no native transport".
[[nodiscard]] std::uint16_t nearby_advert_transport_port(const std::optional<std::string>& value);

// The TXT "k" value as a kind: 'm' when it starts with a lower-case "m", else 'd'.
[[nodiscard]] char nearby_advert_kind(const std::optional<std::string>& value);

// Applies one resolved advert to the table; dropped when the state is poisoned.
void nearby_on_resolved(nearby::Nearby& nearby, const nearby::mdns::ResolvedService& service);

// Forgets the peer of that full name, if it is known; nothing when the state is poisoned.
void nearby_on_removed(nearby::Nearby& nearby, const nearby::mdns::RemovedService& service);

// The browse thread's body: applies the stream's events until it ends, or until an event arrives
// while browsing is off.
void nearby_browse_loop(nearby::Nearby& nearby, nearby::mdns::BrowseEvents& events);

}  // namespace zarvi::discovery
