#include "nearby/nearby_answer.h"

#include <algorithm>

namespace zarvi::nearby {

Result<void> nearby_answer_invite(Nearby& nearby, std::string_view exchange_id, NearbyAnswer answer) {
  auto state = ZARVI_TRY(nearby.lock());
  auto& pending = (*state).pending_invites;
  const auto found = std::ranges::find_if(
      pending, [&](const PendingInvite& invite) { return invite.exchange_id == exchange_id; });
  if (found == pending.end()) return {};
  PendingInvite taken = std::move(*found);
  pending.erase(found);
  // Handed over under the lock: whoever takes the entry out of the list decides, the answer or
  // the end of the wait.
  taken.answer->send(std::move(answer));
  return {};
}

}  // namespace zarvi::nearby
