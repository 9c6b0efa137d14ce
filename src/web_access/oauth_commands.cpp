/*
 * Each entry turns a page's call into one OAuth operation: it takes the arguments, rejects with
 * the first error it meets and otherwise resolves. The listen and wait commands meet in the
 * OauthListeners state, where the port that the first one answers with is the key the second one
 * needs. A listener serves one wait, so another wait needs another listen.
 */
#include "web_access/oauth_commands.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/answer_blocking.h"
#include "web_access/oauth_listen.h"
#include "web_access/oauth_open.h"
#include "web_access/oauth_wait_redirect.h"

namespace zarvi::web_access {

void oauth_open_command(shell::App&, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::string> raw = args.get<std::string>("raw");
  if (!raw) return call.responder().reject(std::move(raw).error());
  if (auto opened = oauth_open(*raw); !opened) return call.responder().reject(std::move(opened).error());
  call.responder().resolve(nullptr);
}

void oauth_listen_command(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.take_args();
  auto ports = args.get<std::optional<std::vector<std::uint16_t>>>("ports");
  if (!ports) return call.responder().reject(std::move(ports).error());
  Result<std::uint16_t> port = oauth_listen(app.state<OauthListeners>(), *ports);
  if (!port) return call.responder().reject(std::move(port).error());
  // Answers with the port really bound, which the page cannot know beforehand when the system
  // picked it.
  call.responder().resolve(*port);
}

void oauth_wait_command(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::uint16_t> port = args.get<std::uint16_t>("port");
  if (!port) return call.responder().reject(std::move(port).error());
  Result<std::uint64_t> timeout_ms = args.get<std::uint64_t>("timeoutMs");
  if (!timeout_ms) return call.responder().reject(std::move(timeout_ms).error());
  // Comes after both arguments are read, because taking the listener removes it from the table: a
  // call with a bad timeoutMs leaves it there for a later wait.
  Result<std::shared_ptr<OauthListener>> listener = oauth_take_listener(app.state<OauthListeners>(), *port);
  if (!listener) return call.responder().reject(std::move(listener).error());

  // The responder moves into the task, so nothing after this call may answer through `call`. The
  // work holds only the listener and the timeout, and does not touch the table while it waits.
  shell::answer_blocking(
      app.runtime(), std::move(call.responder()), "join failed: ",
      [listener = std::move(*listener), timeout_ms = *timeout_ms]() mutable {
        // Owned here alone, so the port closes as soon as the wait ends, whatever its outcome.
        const std::shared_ptr<OauthListener> owned = std::move(listener);
        return oauth_wait_redirect(*owned, timeout_ms);
      },
      [](shell::Responder& responder, std::string redirect) { responder.resolve(std::move(redirect)); });
}

}  // namespace zarvi::web_access
