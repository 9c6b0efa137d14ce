// The user's answer to a pending invite: a reply with a token, or a decline. It goes to the
// connection that waits for it; an id that is not pending (never was, answered already, or its
// wait has ended) is no error and sends nothing.
#pragma once

#include <string_view>

#include "base/result.h"
#include "nearby/nearby.h"

namespace zarvi::nearby {

// Nothing, or "nearby state poisoned" (the answer is then dropped).
[[nodiscard]] Result<void> nearby_answer_invite(Nearby& nearby, std::string_view exchange_id, NearbyAnswer answer);

}  // namespace zarvi::nearby
