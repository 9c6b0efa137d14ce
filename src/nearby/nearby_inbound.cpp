#include "nearby/nearby_inbound.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <variant>

#include "nearby/nearby_frame.h"
#include "nearby/nearby_message.h"
#include "nearby/nearby_message_text.h"
#include "nearby/nearby_random_code.h"

namespace zarvi::nearby {

namespace net = platform::net;

namespace {

constexpr std::size_t kExchangeIdLength = 12;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool within_window(std::uint64_t exp, std::uint64_t now) {
  return now <= saturating_add(exp, kLateToleranceMs) && exp <= saturating_add(now, kEarlyToleranceMs);
}

// Queues the invite under one hold of the lock, so that two connections with the same nonce
// cannot both be queued and the list never passes its limit. The nonce is remembered only when
// the device is visible and there is room.
bool queue_invite(Nearby& nearby, PendingInvite entry, const std::string& nonce) {
  auto state = nearby.lock();
  if (!state) return false;
  NearbyState& s = **state;
  if (!s.visible || s.pending_invites.size() >= kMaxPendingInvites) return false;
  if (!nearby_note_nonce(s.recent_nonces, nonce)) return false;
  s.pending_invites.push_back(std::move(entry));
  return true;
}

// How often a waiting invite looks whether its sender is still there.
constexpr std::chrono::milliseconds kSenderCheckEvery{250};

// The answer, or nothing when the wait ran out or the sender went away: an answer could no longer
// reach it, so the invite should not stay offered to the user.
std::optional<NearbyAnswer> wait_for_answer(AnswerChannel& channel, const net::TcpStream& stream,
                                            std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
    if (auto answer = channel.receive_for(std::min(left, kSenderCheckEvery))) return answer;
    if (stream.peer_has_closed()) return std::nullopt;
  }
}

void forget_invite(Nearby& nearby, const std::string& exchange_id) {
  auto state = nearby.lock();
  if (!state) return;  // a poisoned lock only skips the removal; the answer is still written
  std::erase_if((*state)->pending_invites,
                [&](const PendingInvite& invite) { return invite.exchange_id == exchange_id; });
}

}  // namespace

void nearby_handle_exchange(Nearby& nearby, net::TcpStream stream) {
  auto body = nearby_read_frame(stream, net::deadline_after(nearby.timings().invite_read));
  if (!body) return;
  auto message = nearby_parse_message(*body);
  if (!message) return;
  auto* invite = std::get_if<NearbyInvite>(&*message);
  if (invite == nullptr) return;
  if (!within_window(invite->exp, nearby.now_ms()) || invite->token.size() > kMaxQueuedToken) return;

  auto channel = std::make_shared<AnswerChannel>();
  const std::string exchange_id = nearby_random_code(kExchangeIdLength);
  PendingInvite entry{
      .exchange_id = exchange_id, .from_name = "Someone", .token = std::move(invite->token), .answer = channel};
  if (!queue_invite(nearby, std::move(entry), invite->nonce)) return;

  const std::optional<NearbyAnswer> answer = wait_for_answer(*channel, stream, nearby.timings().answer_wait);
  forget_invite(nearby, exchange_id);
  if (!answer) return;
  const std::string text = *answer ? nearby_reply_json(**answer) : nearby_decline_json();
  // The peer waits for this frame with its own time limit; a failed or refused write is dropped.
  (void)nearby_write_frame(stream, text, net::deadline_after(nearby.timings().answer_read));
}

}  // namespace zarvi::nearby
