#include "web_access/oauth_listener.h"

#include <memory>
#include <utility>

namespace zarvi::web_access {

Result<std::shared_ptr<OauthListener>> OauthListener::bind(std::uint16_t port) {
  // The shared listener module already reads the bound address and makes the socket
  // non-blocking, so one error covers every step of setting up.
  platform::net::TcpListener listener =
      ZARVI_TRY(platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, port));
  return std::shared_ptr<OauthListener>(new OauthListener(std::move(listener)));
}

}  // namespace zarvi::web_access
