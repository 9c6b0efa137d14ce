// `oauth_open`: hands the service's authorization address to the user's default browser after
// checking that it is https and carries no credentials. The browser is not waited for.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::web_access {

// The address as the URL parser serialises it, or the reason it may not be opened.
[[nodiscard]] Result<std::string> authorization_url(std::string_view raw);

// The browser gets the serialised address, never the raw text.
[[nodiscard]] Result<void> oauth_open(std::string_view raw);

}  // namespace zarvi::web_access
