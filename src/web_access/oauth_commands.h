// The entries of the three OAuth page commands of the main window: `oauth_open` and
// `oauth_listen` run inside the dispatcher, `oauth_wait` as a task whose waiting goes to the
// runtime's blocking pool. Each reads its arguments first and answers exactly once.
#pragma once

#include "shell/app.h"
#include "shell/invocation.h"

namespace zarvi::web_access {

void oauth_open_command(shell::App& app, shell::Invocation& call);
void oauth_listen_command(shell::App& app, shell::Invocation& call);
void oauth_wait_command(shell::App& app, shell::Invocation& call);

}  // namespace zarvi::web_access
