#include "shell/ipc_message.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zarvi::shell {

std::expected<IpcCall, IpcRefusal> read_ipc_message(IpcMessage message, const IpcToken& token) {
  if (!message.token || !token.matches(*message.token)) return std::unexpected(no_token_refusal());
  if (!message.command || message.command->empty()) {
    return std::unexpected(IpcRefusal{.status = 400, .message = "command call without a valid command name"});
  }
  // No JSON text reads like the empty body of a fetch: not valid JSON.
  const std::string_view text = message.args_json ? std::string_view(*message.args_json) : std::string_view();
  nlohmann::json args = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) {
    return std::unexpected(IpcRefusal{
        .status = 400, .message = "the arguments of command " + *message.command + " are not valid JSON"});
  }
  // The commands see what a fetch of the same call gives them: the page's headers, never the
  // token, and the JSON content type.
  std::erase_if(message.headers,
                [](const Header& h) { return h.name == kIpcTokenHeader || h.name == "content-type"; });
  drop_browser_headers(message.headers);
  message.headers.push_back({.name = "content-type", .value = "application/json"});
  return IpcCall{.command = std::move(*message.command), .payload = std::move(args),
                 .headers = std::move(message.headers)};
}

std::string message_reply_text(MessageReplyKind kind, std::string_view rest) {
  std::string text;
  text.reserve(rest.size() + 1);
  text.push_back(static_cast<char>(kind));
  text.append(rest);
  return text;
}

}  // namespace zarvi::shell
