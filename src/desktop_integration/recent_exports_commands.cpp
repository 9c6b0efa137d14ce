/*
 * Connects two page commands to the export list. Noting does its work within the call and answers
 * through answer(), while revealing checks its argument here and then hands the responder and the
 * work to answer_blocking, which gives the answer.
 */
#include "desktop_integration/recent_exports_commands.h"

#include <string>
#include <utility>

#include "desktop_integration/recent_exports.h"
#include "desktop_integration/reveal_export.h"
#include "shell/answer_blocking.h"

namespace zarvi::desktop_integration {

namespace {

void answer(shell::Invocation& call, Result<void> outcome) {
  if (!outcome) return call.responder().reject(std::move(outcome).error());
  call.responder().resolve(nullptr);
}

}  // namespace

void desktop_note_export_command(shell::App& app, shell::Invocation& call) {
  Result<std::string> path = call.args().get<std::string>("path");
  if (!path) return call.responder().reject(std::move(path).error());
  answer(call, note_export(app.state<RecentExports>(), *path));
}

void desktop_reveal_export_command(shell::App& app, shell::Invocation& call) {
  Result<std::string> path = call.args().get<std::string>("path");
  if (!path) return call.responder().reject(std::move(path).error());
  // Reaching the file manager means connecting to the session bus, which has no time limit: never
  // on the main thread.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "",
      [&exports = app.state<RecentExports>(), path = std::move(*path)] { return reveal_export(exports, path); });
}

}  // namespace zarvi::desktop_integration
