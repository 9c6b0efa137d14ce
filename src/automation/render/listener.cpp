#include "automation/render/listener.h"

namespace zarvi::automation {

Result<platform::net::TcpListener> render_listen() {
  return platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
}

}  // namespace zarvi::automation
