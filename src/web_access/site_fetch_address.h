// The address rules of site_fetch: which address text it accepts, which assets a page may have it
// request, and which redirects of the page it follows (same site: the same host, give or take a
// leading "www.", never from https down to http, and no change of port).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace zarvi::web_access {

// The page's address text: trimmed, at most 2,048 bytes, absolute, http or https with a host, and
// without credentials. Answers the parsed address or the sentence the page is shown.
[[nodiscard]] Result<base::Url> site_fetch_check_address(std::string_view text);

// http or https, with a host.
[[nodiscard]] bool site_fetch_is_http_url(const base::Url& url);

// The host text in lower case without a leading "www." ("" without a host; IPv6 keeps brackets).
[[nodiscard]] std::string site_fetch_site_key(const base::Url& url);

// An asset the page names may be requested: http or https with a host, and not http from an https
// page.
[[nodiscard]] bool site_fetch_asset_allowed(const base::Url& page, const base::Url& asset);

// A redirect of the page from `current` to `target` may be followed.
[[nodiscard]] bool site_fetch_same_site(const base::Url& current, const base::Url& target);

// The host as the page's messages name it: the host text, or "that address".
[[nodiscard]] std::string site_fetch_host_label(const base::Url& url);

// Why a redirect from `current` to `target` that leaves the site is not followed. The two sides are
// named by their hosts; where the hosts are the same, by host and port (the scheme's default port
// where none is written), and where those are the same too (a step down from https), with the scheme.
[[nodiscard]] std::string site_fetch_redirect_refusal(const base::Url& current, const base::Url& target);

}  // namespace zarvi::web_access
