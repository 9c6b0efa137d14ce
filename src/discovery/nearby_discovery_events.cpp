/*
 * Applies browse events to the peer table inside the nearby state. The loop waits for an event
 * without the lock, and each handler takes the lock for itself, so a handler must not be called
 * with it held. Entries are keyed by full service name, which lets a repeated advert update its
 * entry and a removal find it. The TXT parsers give a fallback value instead of an error.
 */
#include "discovery/nearby_discovery_events.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "discovery/nearby_discovery_name.h"

namespace zarvi::discovery {

std::string nearby_advert_full_name(std::string_view instance) {
  return std::string(instance) + "." + std::string(kNearbyServiceType);
}

std::uint16_t nearby_advert_transport_port(const std::optional<std::string>& value) {
  if (!value) return 0;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint32_t port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so `port` is at most 65535 before the next multiplication and at
    // most 655359 after it, far from overflow. "65536" gives 0 at its fifth digit, while "00080"
    // gives 80.
    if (port > 65535) return 0;
  }
  return static_cast<std::uint16_t>(port);
}

char nearby_advert_kind(const std::optional<std::string>& value) {
  return value && value->starts_with('m') ? 'm' : 'd';
}

void nearby_on_resolved(nearby::Nearby& nearby, const nearby::mdns::ResolvedService& service) {
  auto state = nearby.lock();
  if (!state) return;
  // Byte for byte: a name that differs only in case is another device.
  if ((*state)->instance && service.full_name == nearby_advert_full_name(*(*state)->instance)) return;
  auto& peers = (*state)->peers;
  // A full table still lets a known name through, so existing peers keep their details current.
  if (peers.size() >= nearby::kMaxPeers && !peers.contains(service.full_name)) return;
  // The advert's own entry is left out of the count. A source with 16 entries can therefore
  // refresh any of them (15 others), but a 17th name counts 16 and is dropped.
  const auto same_source = [&](const auto& entry) {
    return entry.first != service.full_name && entry.second.advert_source == service.source;
  };
  if (static_cast<std::size_t>(std::count_if(peers.begin(), peers.end(), same_source)) >= kMaxPeersPerSource) return;
  // Must come before front() below, which is undefined on an empty list.
  if (service.addresses.empty()) return;

  const std::optional<std::string> advertised_name = service.txt_text("n");
  std::string name = advertised_name ? nearby_display_name(*advertised_name) : std::string();
  // Covers a missing "n" entry as well as a name that is empty after trimming.
  if (name.empty()) name = kUnnamedPeer;
  // Replaces the whole entry, so no field of an earlier advert survives.
  peers.insert_or_assign(service.full_name,
                         nearby::NearbyPeer{.name = std::move(name),
                                            .kind = nearby_advert_kind(service.txt_text("k")),
                                            .address = service.addresses.front(),
                                            .exchange_port = service.port,
                                            .transport_port = nearby_advert_transport_port(service.txt_text("t")),
                                            .advert_source = service.source});
}

void nearby_on_removed(nearby::Nearby& nearby, const nearby::mdns::RemovedService& service) {
  auto state = nearby.lock();
  if (!state) return;
  (*state)->peers.erase(service.full_name);
}

void nearby_browse_loop(nearby::Nearby& nearby, nearby::mdns::BrowseEvents& events) {
  while (std::optional<nearby::mdns::BrowseEvent> event = events.next()) {
    if (const auto* resolved = std::get_if<nearby::mdns::ResolvedService>(&*event)) {
      nearby_on_resolved(nearby, *resolved);
    } else if (const auto* removed = std::get_if<nearby::mdns::RemovedService>(&*event)) {
      nearby_on_removed(nearby, *removed);
    }
    // A poisoned lock does not end the loop: the stream's end still will.
    auto state = nearby.lock();
    // The guard ends with each pass, so the lock is free while next() waits.
    if (state && !(*state)->browsing) return;
  }
}

}  // namespace zarvi::discovery
