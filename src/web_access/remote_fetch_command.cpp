#include "web_access/remote_fetch_command.h"

#include <string>
#include <utility>

#include "web_access/remote_fetch.h"
#include "web_access/remote_fetch_request.h"

namespace zarvi::web_access {

void run_remote_fetch_command(shell::Runtime& runtime, shell::Invocation& call) {
  Result<RemoteFetchRequest> request = read_remote_fetch_request(call.take_args());
  if (!request) return call.responder().reject(std::move(request).error());
  // The exchange waits on the resolver and the network: the blocking pool holds it, not a worker.
  runtime.run_blocking(
      [request = std::move(*request)]() mutable { return remote_fetch(std::move(request)); },
      [responder = std::move(call.responder())](Result<Result<std::string>> answer) mutable {
        if (!answer) return responder.reject("internal error: " + std::move(answer).error());
        if (!*answer) return responder.reject(std::move(*answer).error());
        responder.resolve_json_text(std::move(**answer));
      });
}

}  // namespace zarvi::web_access
