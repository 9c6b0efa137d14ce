// remote_fetch: one guarded HTTPS exchange on the page's behalf. Every hop (at most six requests)
// resolves its host once, requires every address to be public, and connects only to those
// addresses; redirects are followed here, not by the HTTP client; both bodies are capped.
#pragma once

#include <string>

#include "base/result.h"
#include "web_access/remote_fetch_request.h"

namespace zarvi::web_access {

// Blocks for the whole exchange (name resolution and network): run it on the blocking pool.
// Answers the JSON text of RemoteFetchResponse, or the sentence the page is shown.
[[nodiscard]] Result<std::string> remote_fetch(RemoteFetchRequest request);

}  // namespace zarvi::web_access
