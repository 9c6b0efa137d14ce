// The one answer of a page command as it travels back to the page: a JSON text, raw bytes, or an
// error message that the page's promise rejects with.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/bytes.h"

namespace zarvi::shell {

enum class ReplyKind { Json, Raw, Error };

struct Reply {
  ReplyKind kind = ReplyKind::Json;
  std::string text{};  // the JSON text (Json) or the message (Error)
  Bytes bytes{};       // the body (Raw)
};

// Delivers a reply to the page. Called at most once, from whatever thread answers.
using ReplySink = std::move_only_function<void(Reply)>;

// The answer of a command whose responder was dropped without answering, so no promise hangs.
inline constexpr std::string_view kUnansweredMessage =
    "internal error: the command ended without an answer";

}  // namespace zarvi::shell
