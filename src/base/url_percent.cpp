#include "base/url_percent.h"

#include "base/percent_encoding.h"

namespace zarvi::base {

bool in_url_encode_set(unsigned char c, UrlEncodeSet set) noexcept {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == UrlEncodeSet::C0Control) return false;
  if (set == UrlEncodeSet::Fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  // The query set and every set built on it.
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == UrlEncodeSet::Query) return false;
  if (set == UrlEncodeSet::SpecialQuery) return c == '\'';
  if (c == '?' || c == '`' || c == '{' || c == '}') return true;
  if (set == UrlEncodeSet::Path) return false;
  if (c == '^' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|')
    return true;
  if (set == UrlEncodeSet::Userinfo) return false;
  return c == '$' || c == '%' || c == '&' || c == '+' || c == ',';
}

void append_url_encoded(std::string& out, std::string_view text, UrlEncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (in_url_encode_set(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

std::string url_percent_decode(std::string_view text) { return percent_decode_lenient(text); }

}  // namespace zarvi::base
