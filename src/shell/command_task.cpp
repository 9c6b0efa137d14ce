/*
 * Moves a call and its body into one mutable closure, so the guard runs on the worker.
 */
#include "shell/command_task.h"

#include <utility>

#include "shell/app.h"
#include "shell/command_guard.h"

namespace zarvi::shell {

void spawn_command(App& app, Invocation call, CommandBody body) {
  app.spawn([call = std::move(call), body = std::move(body)]() mutable {
    guard_command(call, [&] { body(call); });
  });
}

}  // namespace zarvi::shell
