// What the seven native page commands do to the session registry, without JSON arguments: connect
// (initiate + register as adopted), send, receive, adopt, close, plate, and the poll for inbound
// sessions that also sweeps the un-adopted ones that waited too long. Each holds the registry lock
// only to find or change entries, and takes a session's own locks after releasing it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "native_transport/native_lane.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"

namespace zarvi::native_transport {

inline constexpr std::uint32_t kNativeSendFrameCap = 81'920;

struct NativeConnectReply {
  std::string session_id;
  std::string plate_hex;
};

struct NativeInboundMessage {
  Lane lane;
  std::string payload;  // raw bytes
};

[[nodiscard]] Result<NativeConnectReply> native_connect(NativeSessions& sessions, nearby::Nearby& nearby,
                                                        const std::string& peer_id);
[[nodiscard]] Result<void> native_send(NativeSessions& sessions, std::string_view session_id, std::string_view lane,
                                       std::string_view data_base64);
[[nodiscard]] Result<std::vector<NativeInboundMessage>> native_recv(NativeSessions& sessions,
                                                                    std::string_view session_id);
[[nodiscard]] bool native_adopt(NativeSessions& sessions, std::string_view session_id);
void native_close(NativeSessions& sessions, std::string_view session_id);
[[nodiscard]] std::optional<std::string> native_plate(NativeSessions& sessions, std::string_view session_id);
[[nodiscard]] std::vector<NativeConnectReply> native_poll_inbound(NativeSessions& sessions);

// The replies as the page sees them (compact JSON, keys in their fixed order).
[[nodiscard]] nlohmann::ordered_json native_connect_reply_json(const NativeConnectReply& reply);
[[nodiscard]] nlohmann::ordered_json native_connect_replies_json(const std::vector<NativeConnectReply>& replies);
[[nodiscard]] nlohmann::ordered_json native_inbound_messages_json(const std::vector<NativeInboundMessage>& messages);

}  // namespace zarvi::native_transport
