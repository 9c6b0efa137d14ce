/*
 * Turns a page command into a fetch: reads both arguments, then hands the blocking work, and the
 * responder that will answer it, to the pool.
 */
#include "web_access/site_fetch_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/answer_blocking.h"
#include "web_access/site_fetch.h"

namespace zarvi::web_access {

// Each argument error rejects the call and returns, so a call is never both rejected and fetched.
// The responder is moved out at the end and must not be used here afterwards.
void run_site_fetch_command(shell::Runtime& runtime, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::string> url = args.get<std::string>("url");
  if (!url) return call.responder().reject(std::move(url).error());
  Result<std::optional<std::uint64_t>> timeout_ms = args.get<std::optional<std::uint64_t>>("timeoutMs");
  if (!timeout_ms) return call.responder().reject(std::move(timeout_ms).error());
  // Every request of the fetch blocks on the network: the blocking pool holds it, not a worker.
  shell::answer_blocking(
      runtime, std::move(call.responder()), "internal error: ",
      [url = std::move(*url), timeout_ms = *timeout_ms]() mutable { return site_fetch(std::move(url), timeout_ms); },
      [](shell::Responder& responder, std::string json_text) { responder.resolve_json_text(std::move(json_text)); });
}

}  // namespace zarvi::web_access
