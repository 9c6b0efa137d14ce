// The render server's listening socket: TCP on 127.0.0.1 only, on a port the system picks.
#pragma once

#include "base/result.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::automation {

// Binds 127.0.0.1 port 0 and listens. The error is the operating system's text.
[[nodiscard]] Result<platform::net::TcpListener> render_listen();

}  // namespace zarvi::automation
