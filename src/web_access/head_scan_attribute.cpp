/*
 * Walks the attributes from left to right with one position that only moves forward, and stops at
 * the first name that matches. Values stay views into the tag text until then, so only the wanted
 * one is copied and has its entities decoded.
 */
#include "web_access/head_scan_attribute.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace zarvi::web_access {

namespace {

// 0x0B is not among them, as in HTML.
constexpr bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

constexpr bool ends_name(char c) { return is_space(c) || c == '/' || c == '=' || c == '>'; }

constexpr bool is_quote(char c) { return c == '"' || c == '\''; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// Searches the original text, never its own output, so one pass turns "&amp;amp;" into "&amp;" and
// no further. `from` must not be empty, or the search would not advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start).append(to);
    start = hit + from.size();
  }
  // Each hit moves start past zero, so zero means nothing was found and the text can stay as it
  // is.
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

}  // namespace

std::string decode_attribute_entities(std::string_view value) {
  std::string text(value);
  if (text.find('&') == std::string::npos) return text;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities{{
      {"&amp;", "&"}, {"&#38;", "&"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}}};
  // The order shows in the result: "&amp;#39;" becomes "&#39;" and then an apostrophe, while
  // "&#38;amp;" stops at "&amp;" because that pass is already over.
  for (const auto& [entity, replacement] : kEntities) replace_all(text, entity, replacement);
  return text;
}

std::optional<std::string> site_fetch_attr_value(std::string_view attributes, std::string_view wanted) {
  const std::string_view text = attributes;
  std::size_t at = 0;
  while (true) {
    at = skip_space(text, at);
    if (at >= text.size()) return std::nullopt;
    const std::size_t name_start = at;
    while (at < text.size() && !ends_name(text[at])) ++at;
    if (at == name_start) {
      // Without this step the loop would stand still on such a byte.
      ++at;  // a stray "/", "=" or ">"
      continue;
    }
    const std::string_view name = text.substr(name_start, at - name_start);

    std::string_view value;
    // White space may surround the "=", as in `href = "x"`. When no "=" follows, the position
    // already stands at the next name and the value stays empty.
    at = skip_space(text, at);
    if (at < text.size() && text[at] == '=') {
      at = skip_space(text, at + 1);
      if (at < text.size() && is_quote(text[at])) {
        const char quote = text[at];
        const std::size_t start = at + 1;
        const std::size_t close = text.find(quote, start);
        // An unclosed quote takes everything left as its value, which also ends the walk.
        if (close == std::string_view::npos) {
          value = text.substr(start);
          at = text.size();
        } else {
          value = text.substr(start, close - start);
          at = close + 1;
        }
      } else {
        // Only white space ends an unquoted value, so `href=/a/?x=1` keeps its slashes and its
        // second "=".
        const std::size_t start = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        value = text.substr(start, at - start);
      }
    }
    if (base::ascii_iequals(name, wanted)) return decode_attribute_entities(value);
  }
}

}  // namespace zarvi::web_access
