// The page side of command calls: a user script that defines `window.__ZARVI__.invoke(command,
// args, options)`, which returns a promise of the command's answer. `args` is a JSON-ready value
// (default {}) or raw bytes (an ArrayBuffer or a typed array); `options.headers` adds request
// headers (such as "x-file" beside a raw body). A JSON answer resolves to its value, a raw answer
// to an ArrayBuffer, and an error rejects with the message text.
//
// The script carries the process's token, so the shell injects it only into frames of the
// application origin. It keeps the page's own `fetch` from before any page script could replace it.
#pragma once

#include <string>

#include "shell/ipc_token.h"

namespace zarvi::shell {

[[nodiscard]] std::string bridge_script(const IpcToken& token);

}  // namespace zarvi::shell
