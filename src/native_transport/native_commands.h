// The seven native page commands of the main window, on the process's session registry and nearby
// exchange. All run inside the dispatcher: each reads its string arguments in order (the first
// missing or non-string one is the argument error and nothing runs) and answers once.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::native_transport {

void native_connect_command(shell::App& app, shell::Invocation& call);
void native_send_command(shell::App& app, shell::Invocation& call);
void native_recv_command(shell::App& app, shell::Invocation& call);
void native_adopt_command(shell::App& app, shell::Invocation& call);
void native_close_command(shell::App& app, shell::Invocation& call);
void native_plate_command(shell::App& app, shell::Invocation& call);
void native_poll_inbound_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::native_transport
