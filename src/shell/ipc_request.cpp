/*
 * Turns the parts of a request into either a call for the dispatch or a refusal with an HTTP
 * status. Both readers check the token, then the method, then the path, and return at the first
 * failure, so a request without the token gets 403 whatever else is wrong with it. Header lookups
 * compare names exactly and rely on lower case.
 */
#include "shell/ipc_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/ascii.h"
#include "base/percent_encoding.h"
#include "shell/app_origin.h"

namespace zarvi::shell {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return p == base::ascii_lower(t); });
}

// With duplicates the first header counts.
const Header* find_header(const Headers& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (h.name == name) return &h;
  }
  return nullptr;
}

bool carries_token(const Headers& headers, const IpcToken& token) {
  const Header* presented = find_header(headers, kIpcTokenHeader);
  return presented != nullptr && token.matches(presented->value);
}

}  // namespace

void drop_browser_headers(Headers& headers) {
  std::erase_if(headers, [](const Header& h) {
    return h.name == "user-agent" || h.name == "referer" || (h.name == "accept" && h.value == "*/*");
  });
}

IpcRefusal no_token_refusal() { return {.status = 403, .message = "command call refused: no valid token"}; }

std::expected<IpcCall, IpcRefusal> read_ipc_call(IpcRequest request, const IpcToken& token) {
  if (!carries_token(request.headers, token)) return std::unexpected(no_token_refusal());
  if (request.method != "POST") {
    return std::unexpected(IpcRefusal{.status = 405, .message = "command calls must be POST requests"});
  }
  if (!is_ipc_path(request.path)) {
    return std::unexpected(IpcRefusal{.status = 404, .message = "not a command path"});
  }
  // Relies on the path check above: substr throws when the prefix is longer than the path.
  std::optional<std::string> command = base::percent_decode(request.path.substr(kIpcPathPrefix.size()));
  if (!command || command->empty()) {
    return std::unexpected(IpcRefusal{.status = 400, .message = "command call without a valid command name"});
  }

  // Removes every header of that name, so the command does not see the secret.
  std::erase_if(request.headers, [](const Header& h) { return h.name == kIpcTokenHeader; });
  drop_browser_headers(request.headers);
  // Looked up after both removals, since they shift the elements this pointer goes into.
  const Header* content_type = find_header(request.headers, "content-type");
  // Only the start is compared, so "Application/JSON; charset=utf-8" counts as JSON too.
  const bool is_json = content_type != nullptr && starts_with_ignoring_case(content_type->value, "application/json");

  Payload payload;
  if (is_json) {
    nlohmann::json parsed = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr,
                                                  /*allow_exceptions=*/false);
    // An empty body is no JSON text either, so it is refused here.
    if (parsed.is_discarded()) {
      return std::unexpected(IpcRefusal{
          .status = 400, .message = "the arguments of command " + *command + " are not valid JSON"});
    }
    payload = std::move(parsed);
  } else {
    payload = std::move(request.body);
  }
  return IpcCall{.command = std::move(*command), .payload = std::move(payload), .headers = std::move(request.headers)};
}

std::expected<std::string, IpcRefusal> read_ipc_answer_fetch(const IpcRequest& request, const IpcToken& token) {
  if (!carries_token(request.headers, token)) return std::unexpected(no_token_refusal());
  if (request.method != "POST") {
    return std::unexpected(IpcRefusal{.status = 405, .message = "command calls must be POST requests"});
  }
  if (!is_ipc_answer_path(request.path)) {
    return std::unexpected(IpcRefusal{.status = 404, .message = "not a command path"});
  }
  // Copied, as the path is only a view; the id is not percent-decoded.
  return std::string(request.path.substr(kIpcAnswerPathPrefix.size()));
}

}  // namespace zarvi::shell
