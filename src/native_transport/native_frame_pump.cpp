#include "native_transport/native_frame_pump.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "native_transport/native_frame.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/native_sessions.h"

namespace zarvi::native_transport {

namespace {

// One received frame's lane and payload, or nothing when the session must end.
std::optional<NativeMessage> open_under_lock(const SharedTransport& transport, std::string_view body) {
  auto state = transport->lock(kTxPoisoned);
  if (!state) return std::nullopt;
  const NativeDecrypt decrypt = [&](std::string_view message, std::span<char> out) {
    return (*state)->decrypt({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()},
                             {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  };
  auto opened = native_open_frame(decrypt, body);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

// Whether one more payload of `size` bytes fits an un-adopted session's budget.
bool within_budget(const NativeInboxEntries& entries, std::size_t size) {
  return entries.adopted || entries.payload_bytes + size <= kUnadoptedPayloadBudget;
}

// False when the session must end.
bool file_message(NativePumpState& state, NativeMessage message) {
  auto entries = state.inbox->entries.lock(kInboxPoisoned);
  if (!entries) return false;
  NativeInboxEntries& inbox = **entries;
  const std::size_t size = message.payload.size();
  if (message.lane == Lane::Presence) {
    // Presence never waits: the oldest entries make room, and a payload that still does not fit
    // the budget beside the reliable queue is the one dropped.
    while (!inbox.presence.empty() &&
           (inbox.presence.size() >= kPresenceRingLimit || !within_budget(inbox, size))) {
      inbox.payload_bytes -= inbox.presence.front().size();
      inbox.presence.pop_front();
    }
    if (!within_budget(inbox, size)) return true;
    inbox.payload_bytes += size;
    inbox.presence.push_back(std::move(message.payload));
    return true;
  }
  while ((inbox.reliable.size() >= kReliableQueueLimit || !within_budget(inbox, size)) && state.alive->load()) {
    state.inbox->room.wait_for(entries->unique_lock(), state.full_queue_wait);
    if (state.inbox->entries.is_poisoned()) return false;
  }
  if (!state.alive->load()) return false;
  inbox.payload_bytes += size;
  inbox.reliable.push_back(NativeReliableEntry{.lane = native_lane_byte(message.lane), .payload = std::move(message.payload)});
  return true;
}

}  // namespace

void native_frame_pump(NativePumpState state) {
  while (state.alive->load()) {
    auto body = native_read_frame(state.reader, platform::net::kNoDeadline);
    if (!body) break;
    auto message = open_under_lock(state.transport, *body);
    if (!message) break;
    if (!file_message(state, std::move(*message))) break;
  }
  state.alive->store(false);
}

}  // namespace zarvi::native_transport
