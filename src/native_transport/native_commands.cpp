#include "native_transport/native_commands.h"

#include <string>
#include <utility>

#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"

namespace zarvi::native_transport {

namespace {

NativeSessions& process_sessions() { return *native_sessions_process(); }

}  // namespace

void native_connect_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> peer_id = args.get<std::string>("peerId");
  if (!peer_id) return call.responder().reject(std::move(peer_id).error());
  auto reply = native_connect(process_sessions(), *nearby::nearby_process(), *peer_id);
  if (!reply) return call.responder().reject(std::move(reply).error());
  call.responder().resolve(native_connect_reply_json(*reply));
}

void native_send_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  Result<std::string> lane = args.get<std::string>("lane");
  if (!lane) return call.responder().reject(std::move(lane).error());
  Result<std::string> data = args.get<std::string>("data");
  if (!data) return call.responder().reject(std::move(data).error());
  auto sent = native_send(process_sessions(), *session_id, *lane, *data);
  if (!sent) return call.responder().reject(std::move(sent).error());
  call.responder().resolve(nullptr);
}

void native_recv_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  auto messages = native_recv(process_sessions(), *session_id);
  if (!messages) return call.responder().reject(std::move(messages).error());
  call.responder().resolve(native_inbound_messages_json(*messages));
}

void native_adopt_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  call.responder().resolve(nlohmann::json(native_adopt(process_sessions(), *session_id)));
}

void native_close_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  native_close(process_sessions(), *session_id);
  call.responder().resolve(nullptr);
}

void native_plate_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  const auto plate = native_plate(process_sessions(), *session_id);
  call.responder().resolve(plate ? nlohmann::json(*plate) : nlohmann::json(nullptr));
}

void native_poll_inbound_command(shell::App&, shell::Invocation& call) {
  call.responder().resolve(native_connect_replies_json(native_poll_inbound(process_sessions())));
}

}  // namespace zarvi::native_transport
