#include "web_access/remote_fetch_command.h"

#include <string>
#include <utility>

#include "shell/answer_blocking.h"
#include "web_access/remote_fetch.h"
#include "web_access/remote_fetch_request.h"

namespace zarvi::web_access {

void run_remote_fetch_command(shell::Runtime& runtime, shell::Invocation& call) {
  Result<RemoteFetchRequest> request = read_remote_fetch_request(call.take_args());
  if (!request) return call.responder().reject(std::move(request).error());
  // The exchange waits on the resolver and the network: the blocking pool holds it, not a worker.
  shell::answer_blocking(
      runtime, std::move(call.responder()), "internal error: ",
      [request = std::move(*request)]() mutable { return remote_fetch(std::move(request)); },
      [](shell::Responder& responder, std::string json_text) { responder.resolve_json_text(std::move(json_text)); });
}

}  // namespace zarvi::web_access
