// The listener table's two operations: `oauth_listen` replaces every listener not yet taken by a
// new one, and a wait takes its listener out of the table for good.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "web_access/oauth_listener.h"
#include "web_access/oauth_listeners.h"

namespace zarvi::web_access {

inline constexpr std::string_view kListenerTablePoisoned = "listener table poisoned";
inline constexpr std::string_view kNoListenerOnPort = "no listener on that port (oauth_listen first)";

// Closes every recorded listener, then binds 127.0.0.1 on the first port of `ports` that binds
// (a system-picked one when the list is absent or empty) and records it. Gives the bound port.
[[nodiscard]] Result<std::uint16_t> oauth_listen(OauthListeners& table,
                                                 const std::optional<std::vector<std::uint16_t>>& ports);

// The listener recorded for `port`, now out of the table and owned by the caller alone.
[[nodiscard]] Result<std::shared_ptr<OauthListener>> oauth_take_listener(OauthListeners& table, std::uint16_t port);

}  // namespace zarvi::web_access
