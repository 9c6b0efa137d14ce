/*
 * Passes the Result of TcpListener::bind, listener or error, to the caller unchanged.
 */
#include "automation/render/listener.h"

namespace zarvi::automation::render {

Result<platform::net::TcpListener> listen_on_loopback() {
  return platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
}

}  // namespace zarvi::automation::render
