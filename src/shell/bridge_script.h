// The page side of command calls: a user script that defines `window.__ZARVI__.invoke(command,
// args, options)`, which returns a promise of the command's answer. `args` is a JSON-ready value
// (default {}) or raw bytes (an ArrayBuffer or a typed array); `options.headers` adds request
// headers (such as "x-file" beside a raw body). A JSON answer resolves to its value, a raw answer
// to an ArrayBuffer, and an error rejects with the message text.
//
// JSON calls travel as script messages with a reply (ipc_message.h); calls with a raw body, and
// every call whose message the shell sends back untaken, are POSTed to the reserved path of the
// app scheme (ipc_request.h). A raw answer to a message is fetched from there as well, since
// script messages carry no bytes.
//
// The script carries the process's token, so the shell injects it only into frames of the
// application origin. It keeps the page's own `fetch` and the message handler from before any
// page script could replace them.
#pragma once

#include <string>

#include "shell/ipc_token.h"

namespace zarvi::shell {

// Where JSON calls go: as script messages (a window with its own message handler), or always over
// the fetch route (a popup, whose messages would reach its opener's handler).
enum class BridgeRoute { Messages, FetchOnly };

[[nodiscard]] std::string bridge_script(const IpcToken& token, BridgeRoute route);

}  // namespace zarvi::shell
