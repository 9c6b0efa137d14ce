// The two answers the loopback listener gives a browser: the signed-in page for the redirect, and
// an empty 404 for anything else (a tab icon, say). Each is sent in one write.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::web_access {

// The page is the same whatever the query holds, an error from the service included.
inline constexpr std::string_view kSignedInPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Zarvi</title>"
    "<body style=\"font:15px system-ui,sans-serif;color:#444;display:grid;place-items:center;"
    "min-height:90vh;margin:0\">"
    "<p>\u2705 Signed in \u2014 you can close this tab and return to Zarvi.</p>";
static_assert(kSignedInPage.size() == 238);

[[nodiscard]] std::string oauth_signed_in_reply();
[[nodiscard]] std::string oauth_not_found_reply();

}  // namespace zarvi::web_access
