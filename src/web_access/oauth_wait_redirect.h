// The wait for the browser's redirect to a loopback listener: accepts one connection at a time
// until a request target with "?" arrives, answers it with the signed-in page and gives its query.
// Blocks its thread; it runs on the runtime's blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "web_access/oauth_listener.h"

namespace zarvi::web_access {

inline constexpr std::string_view kSignInTimedOut = "sign-in timed out";

// How often the wait looks for a pending connection.
inline constexpr std::chrono::milliseconds kAcceptPollInterval{50};
// How long one connection may take to send its request line, counted from its accept.
inline constexpr std::chrono::seconds kRequestLineTimeLimit{2};

// The page's time limit, clamped to 1 s … 10 min.
[[nodiscard]] std::chrono::milliseconds oauth_time_limit(std::uint64_t timeout_ms);

// The query text of the first request whose target carries "?", or "sign-in timed out", or
// "accept failed: " and the cause. A connection that is slow, too long, not UTF-8 or not a
// request line is closed unanswered and the wait goes on.
[[nodiscard]] Result<std::string> oauth_wait_redirect(OauthListener& listener, std::uint64_t timeout_ms);

}  // namespace zarvi::web_access
