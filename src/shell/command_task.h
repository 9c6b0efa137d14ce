// Runs a command's body as a task on the application's worker pool, with the command boundary of
// command_guard.h: the body owns the call and answers through its responder, now or later.
#pragma once

#include <functional>

#include "shell/invocation.h"

namespace zarvi::shell {

class App;

using CommandBody = std::move_only_function<void(Invocation&)>;

void spawn_command(App& app, Invocation call, CommandBody body);

}  // namespace zarvi::shell
