#include "nearby/nearby_send_invite.h"

#include <variant>

#include "base/local_network_address.h"
#include "nearby/nearby_frame.h"
#include "nearby/nearby_message.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_random_code.h"
#include "platform/net/tcp_connect.h"

namespace zarvi::nearby {

namespace net = platform::net;

namespace {

constexpr std::uint64_t kInviteLifetimeMs = 120'000;
constexpr std::size_t kNonceLength = 16;

}  // namespace

Result<InviteTarget> nearby_invite_target(Nearby& nearby, const std::string& peer_id, const std::string& token) {
  if (token.size() > kNearbyFrameLimit) return fail("That invite is too large to send.");
  auto state = ZARVI_TRY(nearby.lock());
  const auto found = state->peers.find(peer_id);
  if (found == state->peers.end()) return fail("That device is no longer nearby.");
  return InviteTarget{.address = found->second.address, .exchange_port = found->second.exchange_port};
}

Result<std::string> nearby_send_invite(const Nearby& nearby, const InviteTarget& target, const std::string& token) {
  // The address comes from an advert anyone on the network may send: the page's token goes only
  // where a native session may go.
  if (!base::is_local_network_address(target.address)) return fail("refusing to connect to a non-private address");
  auto stream = net::connect_tcp(target.address, target.exchange_port, net::deadline_after(nearby.timings().connect));
  if (!stream) return fail("Could not reach that device. It may have gone away.");

  const std::uint64_t exp = nearby.now_ms() + kInviteLifetimeMs;
  const std::string invite = nearby_invite_json(token, exp, nearby_random_code(kNonceLength));
  // A peer that never reads must not hold the command for ever: the write gets the same bound as
  // the wait for the answer.
  if (!nearby_write_frame(*stream, invite, net::deadline_after(nearby.timings().answer_read))) {
    return fail("Could not send the invite.");
  }

  auto body = nearby_read_frame(*stream, net::deadline_after(nearby.timings().answer_read));
  if (!body) return fail("No answer from that device.");
  NearbyMessage message = ZARVI_TRY(nearby_parse_message(*body));
  if (auto* reply = std::get_if<NearbyReply>(&message)) return std::move(reply->token);
  if (std::holds_alternative<NearbyDecline>(message)) return fail("They declined.");
  return fail("That device answered with the wrong message.");
}

}  // namespace zarvi::nearby
