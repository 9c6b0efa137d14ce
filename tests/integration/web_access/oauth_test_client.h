// A plain TCP client on 127.0.0.1 for the sign-in listener tests: connect, send, read to the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zarvi::web_access::testing {

// A connected socket, or an invalid one when the connection was refused.
[[nodiscard]] base::UniqueFd connect_loopback(std::uint16_t port);

// Whether nothing listens on `port` any more.
[[nodiscard]] bool connection_refused(std::uint16_t port);

void send_text(int fd, std::string_view text);

// Everything the listener sends before it closes the connection.
[[nodiscard]] std::string read_to_end(int fd);

// Connects, sends `request` and reads the reply to its end.
[[nodiscard]] std::optional<std::string> exchange(std::uint16_t port, std::string_view request);

}  // namespace zarvi::web_access::testing
