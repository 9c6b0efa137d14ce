#include "shell/ipc_message.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace zarvi::shell {

namespace {

// The first three parts end at a line feed; the last takes the rest.
std::array<std::string_view, 4> split_parts(std::string_view message) {
  std::array<std::string_view, 4> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t end = message.find('\n');
    if (end == std::string_view::npos) {
      parts[i] = message;
      return parts;
    }
    parts[i] = message.substr(0, end);
    message.remove_prefix(end + 1);
  }
  parts[3] = message;
  return parts;
}

nlohmann::json parse(std::string_view text) {
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::optional<Headers> read_headers(std::string_view text) {
  Headers headers;
  if (text.empty()) return headers;
  const nlohmann::json list = parse(text);
  if (!list.is_array() || list.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < list.size(); i += 2) {
    if (!list[i].is_string() || !list[i + 1].is_string()) return std::nullopt;
    headers.push_back({.name = list[i].get<std::string>(), .value = list[i + 1].get<std::string>()});
  }
  return headers;
}

}  // namespace

std::expected<IpcCall, IpcRefusal> read_ipc_message(std::string_view message, const IpcToken& token) {
  const std::array<std::string_view, 4> parts = split_parts(message);
  if (!token.matches(parts[0])) return std::unexpected(no_token_refusal());
  const nlohmann::json name = parse(parts[1]);
  if (!name.is_string() || name.get_ref<const std::string&>().empty()) {
    return std::unexpected(IpcRefusal{.status = 400, .message = "command call without a valid command name"});
  }
  std::string command = name.get<std::string>();
  std::optional<Headers> headers = read_headers(parts[2]);
  if (!headers) {
    return std::unexpected(IpcRefusal{.status = 400, .message = "the headers of command " + command + " are not valid"});
  }
  // No JSON text reads like the empty body of a fetch: not valid JSON.
  nlohmann::json args = parse(parts[3]);
  if (args.is_discarded()) {
    return std::unexpected(
        IpcRefusal{.status = 400, .message = "the arguments of command " + command + " are not valid JSON"});
  }
  // The commands see what a fetch of the same call gives them: the page's headers, never the
  // token, and the JSON content type.
  std::erase_if(*headers, [](const Header& h) { return h.name == kIpcTokenHeader || h.name == "content-type"; });
  drop_browser_headers(*headers);
  headers->push_back({.name = "content-type", .value = "application/json"});
  return IpcCall{.command = std::move(command), .payload = std::move(args), .headers = std::move(*headers)};
}

std::string message_reply_text(MessageReplyKind kind, std::string_view rest) {
  std::string text;
  text.reserve(rest.size() + 1);
  text.push_back(static_cast<char>(kind));
  text.append(rest);
  return text;
}

}  // namespace zarvi::shell
