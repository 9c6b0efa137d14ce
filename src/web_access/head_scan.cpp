/*
 * Works in two phases: find_tags cuts the page into link and meta tags, then take_link and
 * take_meta read their attributes and let LinkLists resolve each address into one of three lists
 * without repeats. The attribute texts are views into the page text, so that text has to stay in
 * place until the scan returns. Plain icons join the preferred images only after the last tag,
 * which puts them at the end, and site_fetch_asset_allowed filters both results as the final step.
 */
#include "web_access/head_scan.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "web_access/head_scan_attribute.h"
#include "web_access/site_fetch_address.h"

namespace zarvi::web_access {

namespace {

// Tags of every name count towards this, not just link and meta, so a link that follows 20,000
// other tags is not found.
constexpr std::size_t kMostTags = 20'000;
// 8,193 rather than 8,192: the count of bytes examined after the name, not of attribute text.
constexpr std::size_t kMostAttributeBytes = 8'193;
// In bytes, measured after trimming and before resolving; a link of exactly 2,048 bytes still
// passes.
constexpr std::size_t kLongestLink = 2'048;

struct StoredTag {
  bool is_link = false;  // else meta
  // A view into the scanned text, from just after the tag name up to its end; empty when the byte
  // limit cut a character.
  std::string_view attributes;
};

// The hyphen and colon belong to the name, so "<link-list>" is read as one longer name and not as
// a link tag.
constexpr bool is_tag_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-';
}

constexpr bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Phase 1: the `link` and `meta` tags with their attribute text, in document order.
std::vector<StoredTag> find_tags(std::string_view text) {
  std::vector<StoredTag> tags;
  std::size_t at = 0;
  std::size_t counted = 0;
  while (counted < kMostTags) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) break;
    const std::size_t name_start = open + 1;
    std::size_t name_end = name_start;
    while (name_end < text.size() && is_tag_name_byte(text[name_end])) ++name_end;
    // "</p>", "<!--" and a bare "<" have no name here. They cost nothing from the tag count, and
    // the search resumes one byte on, so a tag inside a comment is still found.
    if (name_end == name_start) {
      at = open + 1;
      continue;
    }
    ++counted;
    const std::string_view name = text.substr(name_start, name_end - name_start);
    const bool is_link = base::ascii_iequals(name, "link");
    const bool wanted = is_link || base::ascii_iequals(name, "meta");

    // The attribute text runs to the ">" that is outside quotes, or over the examined bytes.
    const std::size_t limit = std::min(text.size(), name_end + kMostAttributeBytes);
    // The quote character now open, or 0. The other kind is plain text inside it: in "it's" the
    // apostrophe opens nothing.
    char quote = 0;
    std::size_t end = name_end;
    // A ">" at offset 8,192 after the name is the last that can end the tag; with none up to
    // there, the attribute text is cut at 8,193 bytes.
    for (; end < limit; ++end) {
      const char c = text[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (wanted) {
      // Only a cut at the byte limit can land inside a multi-byte character. Such a tag keeps its
      // place but loses its attributes, so it yields no address.
      const bool cuts_character = end < text.size() && is_utf8_continuation(text[end]);
      tags.push_back({.is_link = is_link,
                      .attributes = cuts_character ? std::string_view() : text.substr(name_end, end - name_end)});
    }
    if (end >= text.size()) break;
    // Resuming behind the whole tag keeps a "<link ...>" that stands inside another tag's quoted
    // value from being taken as a tag.
    at = end + 1;
  }
  return tags;
}

// Lower-cased rel tokens, split at Unicode white space.
std::vector<std::string> rel_tokens(std::string_view rel) {
  std::vector<std::string> tokens;
  std::string token;
  for (std::size_t at = 0; at < rel.size();) {
    const base::CodePoint point = base::decode_code_point(rel, at);
    if (base::is_unicode_white_space(point.value)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      // A moved-from string has no promised content, so it is emptied before the next token
      // starts.
      token.clear();
    } else {
      token.append(rel.substr(at, point.length));
    }
    at += point.length;
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  // has_any compares exactly against lower-case words, so "ICON" has to become "icon" here.
  for (std::string& t : tokens) t = base::ascii_lower(t);
  return tokens;
}

bool has_any(const std::vector<std::string>& tokens, std::initializer_list<std::string_view> wanted) {
  return std::ranges::any_of(tokens, [&](const std::string& token) {
    return std::ranges::find(wanted, std::string_view(token)) != wanted.end();
  });
}

// The key of a meta tag: name, else property, else itemprop; present-but-empty stops the search.
std::string meta_key(std::string_view attributes) {
  // The first attribute present decides, even when its value is of no use: name="description"
  // property="og:image" gives "description", and the tag is passed over.
  for (std::string_view attribute : {"name", "property", "itemprop"}) {
    if (auto value = site_fetch_attr_value(attributes, attribute)) {
      return base::ascii_lower(base::trim_unicode_white_space(*value));
    }
  }
  return {};
}

// A list of addresses without repeats (same text, byte for byte): the first place counts. The
// texts are kept beside it, so a page with thousands of links costs no quadratic comparison.
class UniqueUrls {
 public:
  void push(base::Url url) {
    // The text is recorded before the address is moved away; a repeat fails to insert and is
    // dropped, leaving the earlier place as it was.
    if (seen_.insert(url.href()).second) urls_.push_back(std::move(url));
  }
  [[nodiscard]] std::vector<base::Url>& urls() { return urls_; }

 private:
  std::vector<base::Url> urls_;
  std::unordered_set<std::string> seen_;
};

// Keeps a reference to the page address, which must outlive this object.
class LinkLists {
 public:
  explicit LinkLists(const base::Url& page) : page_(page) {}

  void add(UniqueUrls& list, std::string_view value) {
    const std::string_view trimmed = base::trim_unicode_white_space(value);
    // An empty value or a bare fragment such as "#top" would resolve to the page itself, so
    // neither is kept.
    if (trimmed.empty() || trimmed.size() > kLongestLink || trimmed.front() == '#') return;
    auto resolved = base::parse_url(trimmed, &page_);
    if (resolved) list.push(std::move(*resolved));
  }

  UniqueUrls stylesheets;
  UniqueUrls preferred;
  UniqueUrls icons;

 private:
  const base::Url& page_;
};

void take_link(LinkLists& lists, std::string_view attributes) {
  const auto href = site_fetch_attr_value(attributes, "href");
  if (!href) return;
  const std::vector<std::string> rel = rel_tokens(site_fetch_attr_value(attributes, "rel").value_or(""));
  // A link lands in one list at most, and the first match wins: "stylesheet icon" counts as a
  // stylesheet. Matching by token lets "shortcut icon" count as an icon.
  if (has_any(rel, {"stylesheet"})) {
    lists.add(lists.stylesheets, *href);
  } else if (has_any(rel, {"apple-touch-icon", "apple-touch-icon-precomposed"})) {
    lists.add(lists.preferred, *href);
  } else if (has_any(rel, {"icon", "mask-icon", "fluid-icon"})) {
    lists.add(lists.icons, *href);
  }
}

void take_meta(LinkLists& lists, std::string_view attributes) {
  const std::string key = meta_key(attributes);
  if (key != "og:image" && key != "og:image:url") return;
  // Shares the list of the touch icons, which is what keeps the two kinds in document order.
  if (const auto content = site_fetch_attr_value(attributes, "content")) lists.add(lists.preferred, *content);
}

}  // namespace

PageLinks site_fetch_scan_head(std::string_view text, const base::Url& page) {
  LinkLists lists(page);
  for (const StoredTag& tag : find_tags(text)) {
    if (tag.is_link) {
      take_link(lists, tag.attributes);
    } else {
      take_meta(lists, tag.attributes);
    }
  }
  // Pushing through the same list drops an icon already known as a preferred image: touch icon
  // /a.png with icons /a.png and /b.png gives /a.png, /b.png. This has to precede the move out of
  // the list below.
  for (base::Url& icon : lists.icons.urls()) lists.preferred.push(std::move(icon));
  PageLinks links{.stylesheets = std::move(lists.stylesheets.urls()), .images = std::move(lists.preferred.urls())};
  const auto not_allowed = [&](const base::Url& url) { return !site_fetch_asset_allowed(page, url); };
  std::erase_if(links.stylesheets, not_allowed);
  std::erase_if(links.images, not_allowed);
  return links;
}

}  // namespace zarvi::web_access
