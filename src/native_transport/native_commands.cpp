/*
 * Page commands of the native sessions: each reads its string arguments, calls a session function
 * and shapes the answer. Connect, send and close move the responder into a callback, so their
 * answer may come after the command has returned; the others answer before returning. The commands
 * take the registry as a parameter, and the entry functions at the end bind them to the objects of
 * the whole process.
 */
#include "native_transport/native_commands.h"

#include <functional>
#include <string>
#include <utility>

#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"
#include "shell/answer_blocking.h"

namespace zarvi::native_transport {

namespace {

// The executor keeps a reference to `runtime`, so it must not be called once the runtime is gone.
// Send and close both use it to run their work away from the calling thread.
NativeExecutor blocking_pool(shell::Runtime& runtime) {
  return [&runtime](std::function<void()> job) { runtime.spawn_blocking(std::move(job)); };
}

}  // namespace

// Takes shared pointers where the other commands take a reference: the job captures them, which
// keeps the registry and the exchange alive until connecting has ended.
void native_connect_command(std::shared_ptr<NativeSessions> sessions, std::shared_ptr<nearby::Nearby> nearby,
                            shell::Runtime& runtime, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> peer_id = args.get<std::string>("peerId");
  if (!peer_id) return call.responder().reject(std::move(peer_id).error());
  // Up to 8 s of connecting and 10 s per handshake read: never on the main thread.
  shell::answer_blocking(
      runtime, std::move(call.responder()), "",
      [sessions = std::move(sessions), nearby = std::move(nearby), peer_id = std::move(*peer_id)] {
        return native_connect(*sessions, *nearby, peer_id);
      },
      [](shell::Responder& responder, const NativeConnectReply& reply) {
        // Connecting yields a struct, so this second callback turns it into JSON for the page.
        responder.resolve(native_connect_reply_json(reply));
      });
}

void native_send_command(NativeSessions& sessions, shell::Runtime& runtime, shell::Invocation& call) {
  const base::Args args = call.args();
  // The arguments are read in a fixed order and the first bad one decides the error text; nothing
  // is queued until all three are present.
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  Result<std::string> lane = args.get<std::string>("lane");
  if (!lane) return call.responder().reject(std::move(lane).error());
  Result<std::string> data = args.get<std::string>("data");
  if (!data) return call.responder().reject(std::move(data).error());
  // Nothing is answered here on the normal path. The responder moves into the callback, so `call`
  // must not be used for an answer after this point.
  native_send_queued(sessions, *session_id, *lane, *data, blocking_pool(runtime),
                     [responder = std::move(call.responder())](Result<void> sent) mutable {
                       // The lambda is `mutable` because a captured responder would otherwise be
                       // const here.
                       responder.complete(std::move(sent));
                     });
}

void native_recv_command(NativeSessions& sessions, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  auto messages = native_recv(sessions, *session_id);
  // A failed receive rejects with the session function's own message, unlike a missing plate
  // below, which is a normal answer.
  if (!messages) return call.responder().reject(std::move(messages).error());
  // The messages are already written out as JSON text, so they go through resolve_json_text;
  // resolve() is for JSON values.
  call.responder().resolve_json_text(native_inbound_messages_text(std::move(*messages)));
}

void native_adopt_command(NativeSessions& sessions, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  // There is no error path after the argument check: whatever native_adopt returns becomes the
  // answer.
  call.responder().resolve(nlohmann::json(native_adopt(sessions, *session_id)));
}

void native_close_command(NativeSessions& sessions, shell::Runtime& runtime, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  // The callback gets no result, so the page sees null once it runs and learns of no failure
  // beyond a bad argument.
  native_close_queued(sessions, *session_id, blocking_pool(runtime),
                      [responder = std::move(call.responder())]() mutable { responder.resolve(nullptr); });
}

void native_plate_command(NativeSessions& sessions, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> session_id = args.get<std::string>("sessionId");
  if (!session_id) return call.responder().reject(std::move(session_id).error());
  const auto plate = native_plate(sessions, *session_id);
  // A session without a plate answers null instead of rejecting, so the page has to test for it.
  call.responder().resolve(plate ? nlohmann::json(*plate) : nlohmann::json(nullptr));
}

void native_poll_inbound_command(NativeSessions& sessions, shell::Invocation& call) {
  // Reads no argument and has no reject path.
  call.responder().resolve(native_connect_replies_json(native_poll_inbound(sessions)));
}

// The rows of the main window work on the process's registry and nearby exchange, which live until
// the process ends.
void native_connect_entry(shell::App& app, shell::Invocation& call) {
  // Passes the shared pointers on as they are, since the connect job needs its own share of each.
  native_connect_command(native_sessions_process(), nearby::nearby_process(), app.runtime(), call);
}
void native_send_entry(shell::App& app, shell::Invocation& call) {
  // The reference stays valid for a send that ends after this function returns, because the
  // process keeps the registry.
  native_send_command(*native_sessions_process(), app.runtime(), call);
}
// The app is left unnamed in entries whose commands answer at once, as they need no runtime.
void native_recv_entry(shell::App&, shell::Invocation& call) { native_recv_command(*native_sessions_process(), call); }
void native_adopt_entry(shell::App&, shell::Invocation& call) {
  native_adopt_command(*native_sessions_process(), call);
}
void native_close_entry(shell::App& app, shell::Invocation& call) {
  // Closing needs the runtime as sending does, because its work is queued too.
  native_close_command(*native_sessions_process(), app.runtime(), call);
}
void native_plate_entry(shell::App&, shell::Invocation& call) {
  native_plate_command(*native_sessions_process(), call);
}
void native_poll_inbound_entry(shell::App&, shell::Invocation& call) {
  native_poll_inbound_command(*native_sessions_process(), call);
}

}  // namespace zarvi::native_transport
