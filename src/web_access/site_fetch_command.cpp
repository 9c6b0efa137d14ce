#include "web_access/site_fetch_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "web_access/site_fetch.h"

namespace zarvi::web_access {

void run_site_fetch_command(shell::Runtime& runtime, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::string> url = args.get<std::string>("url");
  if (!url) return call.responder().reject(std::move(url).error());
  Result<std::optional<std::uint64_t>> timeout_ms = args.get<std::optional<std::uint64_t>>("timeoutMs");
  if (!timeout_ms) return call.responder().reject(std::move(timeout_ms).error());
  // Every request of the fetch blocks on the network: the blocking pool holds it, not a worker.
  runtime.run_blocking(
      [url = std::move(*url), timeout_ms = *timeout_ms]() mutable { return site_fetch(std::move(url), timeout_ms); },
      [responder = std::move(call.responder())](Result<Result<std::string>> answer) mutable {
        if (!answer) return responder.reject("internal error: " + std::move(answer).error());
        if (!*answer) return responder.reject(std::move(*answer).error());
        responder.resolve_json_text(std::move(**answer));
      });
}

}  // namespace zarvi::web_access
