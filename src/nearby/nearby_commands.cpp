/*
 * Turns page calls into operations on the exchange and settles each call through its responder.
 * Arguments are read one at a time, and the first that cannot be read rejects the call before the
 * exchange is touched. Poll, reply and decline are answered before their function returns; an
 * invite has its target checked first and leaves the sending to a blocking task.
 */
#include "nearby/nearby_commands.h"

#include <string>
#include <utility>

#include "nearby/nearby_answer.h"
#include "nearby/nearby_send_invite.h"
#include "nearby/nearby_snapshot.h"
#include "shell/answer_blocking.h"

namespace zarvi::nearby {

void nearby_poll_command(Nearby& nearby, shell::Invocation& call) {
  Result<NearbySnapshot> snapshot = nearby_snapshot(nearby);
  if (!snapshot) return call.responder().reject(std::move(snapshot).error());
  call.responder().resolve(nearby_snapshot_serialize(*snapshot));
}

void nearby_exchange_invite_command(const std::shared_ptr<Nearby>& nearby, shell::Runtime& runtime,
                                    shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::string> peer_id = args.get<std::string>("peerId");
  if (!peer_id) return call.responder().reject(std::move(peer_id).error());
  Result<std::string> token = args.get<std::string>("token");
  if (!token) return call.responder().reject(std::move(token).error());

  // Resolved before the blocking work is handed over, so an unusable target rejects the call
  // without occupying a pool thread.
  Result<InviteTarget> target = nearby_invite_target(*nearby, *peer_id, *token);
  if (!target) return call.responder().reject(std::move(target).error());
  // The work owns its shared pointer, target and token, because it may still run after this
  // function's locals are gone.
  shell::answer_blocking(
      runtime, std::move(call.responder()), "Nearby exchange failed to run: ",
      [nearby, target = *target, token = std::move(*token)] { return nearby_send_invite(*nearby, target, token); },
      [](shell::Responder& responder, std::string exchange_id) {
        responder.resolve(nlohmann::json(std::move(exchange_id)));
      });
}

void nearby_send_reply_command(Nearby& nearby, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> exchange_id = args.get<std::string>("exchangeId");
  if (!exchange_id) return call.responder().reject(std::move(exchange_id).error());
  Result<std::string> token = args.get<std::string>("token");
  if (!token) return call.responder().reject(std::move(token).error());
  // An exchange id that is no longer pending also completes as a success, since
  // nearby_answer_invite returns no error for it.
  call.responder().complete(nearby_answer_invite(nearby, *exchange_id, std::move(*token)));
}

void nearby_decline_command(Nearby& nearby, shell::Invocation& call) {
  const base::Args args = call.args();
  Result<std::string> exchange_id = args.get<std::string>("exchangeId");
  if (!exchange_id) return call.responder().reject(std::move(exchange_id).error());
  // The nullopt becomes a NearbyAnswer without a token, which the waiting connection writes as a
  // decline.
  call.responder().complete(nearby_answer_invite(nearby, *exchange_id, std::nullopt));
}

}  // namespace zarvi::nearby
