// What the seven native page commands do to the session registry, without JSON arguments: connect
// (initiate + register as adopted), send, receive, adopt, close, plate, and the poll for inbound
// sessions that also sweeps the un-adopted ones that waited too long. Each holds the registry lock
// only to find or change entries, and takes a session's own locks after releasing it.
//
// Sends and closes are entered into the session's outbox in the order of the calls and run from
// there on the executor they are given, so that the caller (the main thread) never waits on the
// network; the plain native_send and native_close wait for their turn and their answer.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/serial_queue.h"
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
using NativeExecutor = base::SerialQueue::Executor;

// The checks that need no network (lane, data, the session's presence) answer through `done` at
// once; the rest runs in the session's outbox on `run` and answers through `done` from there.
void native_send_queued(NativeSessions& sessions, std::string_view session_id, std::string_view lane,
                        std::string_view data_base64, const NativeExecutor& run,
                        std::move_only_function<void(Result<void>)> done);
// Takes the session out of the registry at once (later calls no longer find it) and ends it in its
// outbox, after the sends entered before; `done` runs then, or at once for an unknown id.
void native_close_queued(NativeSessions& sessions, std::string_view session_id, const NativeExecutor& run,
                         std::move_only_function<void()> done);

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
// The answer of native_recv: [{"lane":…,"data":base64},…] with nothing between the tokens. Written
// once into room sized for all of it, each payload freed as soon as its text is written, so that
// a full inbox costs little more than its own size again.
[[nodiscard]] std::string native_inbound_messages_text(std::vector<NativeInboundMessage> messages);

}  // namespace zarvi::native_transport
