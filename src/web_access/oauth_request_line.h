// What the loopback listener reads of a browser's request: its first line, bounded in length and
// in time, and the query of its target. Nothing in the query is decoded or judged here: the page
// reads the code, the state and any error itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/deadline.h"
#include "platform/net/tcp_stream.h"

namespace zarvi::web_access {

// A longer request line is no redirect of ours: the connection is dropped unanswered.
inline constexpr std::size_t kMaxRequestLineBytes = 8192;

// The bytes up to and including the first line feed, or up to the end of the stream, as UTF-8
// text. Nothing when the deadline passes first, the read fails, the line has more than
// kMaxRequestLineBytes before its line feed, or it is not UTF-8.
[[nodiscard]] std::optional<std::string> read_request_line(platform::net::TcpStream& connection,
                                                           platform::net::Deadline deadline);

// The request target: the second piece of the line split at Unicode white space. Nothing with
// fewer than two pieces (the method, the first piece, is not looked at).
[[nodiscard]] std::optional<std::string_view> request_target(std::string_view line);

// The text after the first "?" of the target, undecoded and possibly empty; nothing without "?".
[[nodiscard]] std::optional<std::string_view> redirect_query(std::string_view target);

}  // namespace zarvi::web_access
