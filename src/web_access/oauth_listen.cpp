/*
 * The table maps each bound port to its listener. Both operations work under the table's lock, and
 * oauth_listen holds it from clearing to recording, so a take sees either the state before a
 * listen or its finished result.
 */
#include "web_access/oauth_listen.h"

#include <string>
#include <utility>

namespace zarvi::web_access {

namespace {

// For 8080 and 8081 this gives "ports 8080, 8081 are all in use".
std::string all_in_use_message(const std::vector<std::uint16_t>& ports) {
  std::string message = "ports ";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) message += ", ";
    message += std::to_string(ports[i]);
  }
  return message + " are all in use";
}

// Tries the ports in the order given and stops at the first that binds. The list must not be
// empty; oauth_listen sends that case to port 0 instead.
Result<std::shared_ptr<OauthListener>> bind_first_of(const std::vector<std::uint16_t>& ports) {
  for (const std::uint16_t port : ports) {
    // Whatever made a port fail, the next one may still bind.
    if (auto listener = OauthListener::bind(port)) return listener;
  }
  return fail(all_in_use_message(ports));
}

}  // namespace

Result<std::uint16_t> oauth_listen(OauthListeners& table, const std::optional<std::vector<std::uint16_t>>& ports) {
  auto listeners = ZARVI_TRY(table.listeners.lock(kListenerTablePoisoned));
  // Before any bind, so that a listen with the same ports can have the same port back.
  listeners->clear();
  std::shared_ptr<OauthListener> listener;
  if (ports && !ports->empty()) {
    listener = ZARVI_TRY(bind_first_of(*ports));
  } else {
    auto bound = OauthListener::bind(0);
    if (!bound) return fail("bind failed: " + bound.error());
    listener = std::move(*bound);
  }
  // Read from the listener, since a request for port 0 ends on another number, and read before the
  // handle is moved into the table.
  const std::uint16_t port = listener->port();
  listeners->insert_or_assign(port, std::move(listener));
  return port;
}

Result<std::shared_ptr<OauthListener>> oauth_take_listener(OauthListeners& table, std::uint16_t port) {
  auto listeners = ZARVI_TRY(table.listeners.lock(kListenerTablePoisoned));
  // Finds and removes in one step, so a second take of the same port fails, and a later listen
  // cannot drop the listener already handed out.
  auto entry = listeners->extract(port);
  if (entry.empty()) return fail(std::string(kNoListenerOnPort));
  return std::move(entry.mapped());
}

}  // namespace zarvi::web_access
