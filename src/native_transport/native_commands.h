// The seven native page commands. Each reads its string arguments in order inside the dispatcher
// (the first missing or non-string one is the argument error and nothing runs) and answers once.
// Those that wait on the network leave the dispatcher: connect runs on the blocking pool, and send
// and close run in the session's outbox on the blocking pool, entered in the order of the calls.
// The `*_command` functions work on the registry they are given; the `*_entry` functions are the
// rows of the main window's command table, on the process's registry and nearby exchange.
#pragma once

#include <memory>

#include "native_transport/native_sessions.h"
#include "nearby/nearby.h"
#include "shell/app.h"
#include "shell/invocation.h"
#include "shell/runtime.h"

namespace zarvi::native_transport {

void native_connect_command(std::shared_ptr<NativeSessions> sessions, std::shared_ptr<nearby::Nearby> nearby,
                            shell::Runtime& runtime, shell::Invocation& call);
void native_send_command(NativeSessions& sessions, shell::Runtime& runtime, shell::Invocation& call);
void native_recv_command(NativeSessions& sessions, shell::Invocation& call);
void native_adopt_command(NativeSessions& sessions, shell::Invocation& call);
void native_close_command(NativeSessions& sessions, shell::Runtime& runtime, shell::Invocation& call);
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
