/*
 * Decides which addresses a site fetch may start from, move to or load assets from, and words the
 * refusal of a redirect. The functions work on parsed addresses and keep no state; the
 * scheme-and-host test underlies both the address check and the asset rule.
 */
#include "web_access/site_fetch_address.h"

#include <cstdint>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"

namespace zarvi::web_access {

namespace {

constexpr std::size_t kLongestAddress = 2'048;

// Meant for http and https only: any scheme but https falls to 80.
std::uint16_t effective_port(const base::Url& url) {
  return url.port.value_or(url.scheme == "https" ? 443 : 80);
}

}  // namespace

Result<base::Url> site_fetch_check_address(std::string_view text) {
  const std::string_view trimmed = base::trim_unicode_white_space(text);
  if (trimmed.empty()) return fail("No address to read.");
  // Measured after trimming, so surrounding white space does not count towards the limit.
  if (trimmed.size() > kLongestAddress) return fail("That address is too long to read.");
  auto url = base::parse_url(trimmed);
  if (!url) return fail("That is not an address this can read.");
  if (!site_fetch_is_http_url(*url)) return fail("Only http and https addresses can be read.");
  if (!url->username.empty() || !url->password.empty()) {
    return fail("That address carries a username and password. Take them out and try again.");
  }
  return url;
}

bool site_fetch_is_http_url(const base::Url& url) {
  return (url.scheme == "http" || url.scheme == "https") && url.host.has_value();
}

std::string site_fetch_site_key(const base::Url& url) {
  std::string key = base::ascii_lower(url.host.value_or(""));
  if (key.starts_with("www.")) key.erase(0, 4);
  return key;
}

bool site_fetch_asset_allowed(const base::Url& page, const base::Url& asset) {
  return site_fetch_is_http_url(asset) && !(page.scheme == "https" && asset.scheme == "http");
}

bool site_fetch_same_site(const base::Url& current, const base::Url& target) {
  const bool upgrade = current.scheme == "http" && target.scheme == "https";
  const bool same_scheme = current.scheme == target.scheme && (current.scheme == "http" || current.scheme == "https");
  if (!upgrade && !same_scheme) return false;
  if (site_fetch_site_key(current) != site_fetch_site_key(target)) return false;
  if (upgrade) {
    // Default ports differ across the upgrade, so only "none given" or "the same one given" pass.
    if (!current.port && !target.port) return true;
    return current.port && target.port && *current.port == *target.port;
  }
  return effective_port(current) == effective_port(target);
}

std::string site_fetch_host_label(const base::Url& url) {
  return url.host.has_value() ? *url.host : std::string("that address");
}

std::string site_fetch_redirect_refusal(const base::Url& current, const base::Url& target) {
  std::string from = site_fetch_host_label(current);
  std::string to = site_fetch_host_label(target);
  if (from == to) {
    from += ":" + std::to_string(effective_port(current));
    to += ":" + std::to_string(effective_port(target));
  }
  if (from == to) {
    from = current.scheme + "://" + from;
    to = target.scheme + "://" + to;
  }
  return "The site redirected to " + to + ", which is not " + from + ". Nothing was read.";
}

}  // namespace zarvi::web_access
