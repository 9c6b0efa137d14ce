// The seven native page commands. All run inside the dispatcher: each reads its string arguments in
// order (the first missing or non-string one is the argument error and nothing runs) and answers
// once. The `*_command` functions work on the registry they are given; the `*_entry` functions are
// the rows of the main window's command table, on the process's registry and nearby exchange.
#pragma once

#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"
#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::native_transport {

void native_connect_command(NativeSessions& sessions, nearby::Nearby& nearby, shell::Invocation& call);
void native_send_command(NativeSessions& sessions, shell::Invocation& call);
void native_recv_command(NativeSessions& sessions, shell::Invocation& call);
void native_adopt_command(NativeSessions& sessions, shell::Invocation& call);
void native_close_command(NativeSessions& sessions, shell::Invocation& call);
void native_plate_command(NativeSessions& sessions, shell::Invocation& call);
void native_poll_inbound_command(NativeSessions& sessions, shell::Invocation& call);

void native_connect_entry(shell::App& app, shell::Invocation& call);
void native_send_entry(shell::App& app, shell::Invocation& call);
void native_recv_entry(shell::App& app, shell::Invocation& call);
void native_adopt_entry(shell::App& app, shell::Invocation& call);
void native_close_entry(shell::App& app, shell::Invocation& call);
void native_plate_entry(shell::App& app, shell::Invocation& call);
void native_poll_inbound_entry(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::native_transport
