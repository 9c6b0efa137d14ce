#include "native_transport/native_frame_pump.h"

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

// False when the session must end.
bool file_message(NativePumpState& state, NativeMessage message) {
  auto entries = state.inbox->entries.lock(kInboxPoisoned);
  if (!entries) return false;
  if (message.lane == Lane::Presence) {
    if ((*entries)->presence.size() >= kPresenceRingLimit) (*entries)->presence.pop_front();
    (*entries)->presence.push_back(std::move(message.payload));
    return true;
  }
  while ((*entries)->reliable.size() >= kReliableQueueLimit && state.alive->load()) {
    state.inbox->room.wait_for(entries->unique_lock(), state.full_queue_wait);
    if (state.inbox->entries.is_poisoned()) return false;
  }
  if (!state.alive->load()) return false;
  (*entries)->reliable.push_back(
      NativeReliableEntry{.lane = native_lane_byte(message.lane), .payload = std::move(message.payload)});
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
