// The render server's listening socket: TCP on 127.0.0.1 only, on a port the system picks.
#pragma once

#include "base/result.h"
#include "platform/net/tcp_listener.h"

namespace zarvi::automation::render {

// Binds 127.0.0.1 port 0 and listens. The error is the operating system's text.
[[nodiscard]] Result<platform::net::TcpListener> listen_on_loopback();

}  // namespace zarvi::automation::render
