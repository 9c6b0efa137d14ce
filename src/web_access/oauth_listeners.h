// OauthListeners: managed state of the graphical run: the open loopback sign-in listeners by port.
// Starts empty; the OAuth commands fill it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/poisonable.h"

namespace zarvi::web_access {

class OauthListener;

struct OauthListeners {
  base::Poisonable<std::map<std::uint16_t, std::shared_ptr<OauthListener>>> listeners;
};

}  // namespace zarvi::web_access
