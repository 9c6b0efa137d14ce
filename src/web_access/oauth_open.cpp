/*
 * Parses and checks the address first, then opens the serialised form of that same parse, so what
 * was checked is exactly what the browser gets.
 */
#include "web_access/oauth_open.h"

#include "base/url.h"
#include "platform/default_handler.h"

namespace zarvi::web_access {

Result<std::string> authorization_url(std::string_view raw) {
  // No base address is given, so a relative address such as "/authorize" fails here.
  const Result<base::Url> url = base::parse_url(raw);
  if (!url) return fail("invalid authorization URL");
  // The parser gives the scheme in lower case, so "HTTPS:" passes.
  if (url->scheme != "https" || !url->host || url->host->empty()) return fail("authorization URL must be https");
  if (!url->username.empty() || !url->password.empty()) {
    return fail("authorization URL must not contain credentials");
  }
  return url->href();
}

Result<void> oauth_open(std::string_view raw) {
  const std::string address = ZARVI_TRY(authorization_url(raw));
  if (auto opened = platform::open_with_default_handler(address); !opened) {
    return fail("could not open system browser: " + opened.error());
  }
  return {};
}

}  // namespace zarvi::web_access
