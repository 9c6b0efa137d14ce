// The page commands of the invite exchange and the poll, on the process's nearby exchange:
// `nearby_poll`, `nearby_send_reply` and `nearby_decline` run in the dispatcher;
// `nearby_exchange_invite` is a task whose network work runs on the runtime's blocking pool.
#pragma once

#include <memory>

#include "nearby/nearby.h"
#include "shell/invocation.h"
#include "shell/runtime.h"

namespace zarvi::nearby {

void nearby_poll_command(Nearby& nearby, shell::Invocation& call);
void nearby_exchange_invite_command(const std::shared_ptr<Nearby>& nearby, shell::Runtime& runtime,
                                    shell::Invocation& call);
void nearby_send_reply_command(Nearby& nearby, shell::Invocation& call);
void nearby_decline_command(Nearby& nearby, shell::Invocation& call);

}  // namespace zarvi::nearby
