// Reading one command call that came as a script message with a reply, the route every JSON call
// takes: the token check first (a message without the token runs nothing, not even a look at its
// name), then the command name and the arguments. The message carries no frame or origin, so the
// token alone tells a frame of the application origin from any other. Also the text of the reply
// that the bridge turns back into the page's answer. Pure, so it is tested without a webview.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc_request.h"
#include "shell/ipc_token.h"

namespace zarvi::shell {

// The name under which pages post command messages (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kIpcMessageHandler = "zarviIpc";

// The message as the bridge posts it: one text of four parts separated by line feeds (JSON text
// that JSON.stringify writes holds none): the token; the command name as a JSON string; the
// page's headers as a JSON array [name, value, name, value, …], or nothing when there are none;
// the arguments' JSON text. One string crosses to this process far faster than an object.
//
// The same refusals, in the same words, as a call over the fetch route. A message that is no
// text reads as the empty text.
[[nodiscard]] std::expected<IpcCall, IpcRefusal> read_ipc_message(std::string_view message, const IpcToken& token);

// The first character of a reply says what follows.
enum class MessageReplyKind : char {
  Value = '=',      // the JSON text of the answer
  Error = '!',      // the error message
  RawParked = '#',  // the id under which a raw answer, or a large JSON one, waits on the fetch route
  UseFetch = '>',   // nothing ran: the bridge sends the call over the fetch route
};

[[nodiscard]] std::string message_reply_text(MessageReplyKind kind, std::string_view rest);

// A JSON answer longer than this is parked rather than replied: a reply is copied whole on its way
// (into the reply text, a JavaScript string, its serialised form for the web process), while the
// fetch route streams the one text that the command wrote. The page gets the same value either way.
inline constexpr std::size_t kLargestMessageReplyValue = std::size_t{1} << 20;

}  // namespace zarvi::shell
