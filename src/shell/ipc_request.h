// Reading one command call from the request that reached the reserved path of the app scheme
// (calls with a raw body, and calls from a webview whose script messages cannot be told from
// another's): the token check first (a call without the token reaches nothing, not even a look at
// its name), then the method, the command name and the payload. Pure, so it is tested without a
// webview.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/bytes.h"
#include "shell/call_payload.h"
#include "shell/ipc_token.h"

namespace zarvi::shell {

struct IpcRequest {
  std::string_view method;
  std::string_view path;  // as it arrived: still percent-encoded, no query
  Headers headers;        // names in lower case
  Bytes body;
};

// A call to hand to the dispatch.
struct IpcCall {
  std::string command;
  Payload payload;  // JSON when the body is sent as "application/json", raw bytes otherwise
  Headers headers;  // without the token
};

// A request that reaches no command: the HTTP status and the message the page's promise gets.
struct IpcRefusal {
  int status = 400;
  std::string message;
};

// Leaves the headers the page gave: a fetch adds the user agent, the page's address as referrer
// (also with referrerPolicy "no-referrer", on a custom scheme) and "accept: */*" by itself.
void drop_browser_headers(Headers& headers);

// The refusal of a call without the right token, on every route.
[[nodiscard]] IpcRefusal no_token_refusal();

[[nodiscard]] std::expected<IpcCall, IpcRefusal> read_ipc_call(IpcRequest request, const IpcToken& token);

// The id of a parked raw answer that a request to the answer path fetches; the token is checked
// first here too.
[[nodiscard]] std::expected<std::string, IpcRefusal> read_ipc_answer_fetch(const IpcRequest& request,
                                                                          const IpcToken& token);

}  // namespace zarvi::shell
