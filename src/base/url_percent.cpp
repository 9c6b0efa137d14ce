/*
 * Connects an encode set chosen at run time to the byte classes fixed at compile time. One
 * function looks up a single byte in the class table, the other hands whole text to the template
 * that copies plain runs in bulk. Both switches must cover the same enumerators.
 */
#include "base/url_percent.h"

namespace zarvi::base {

bool in_url_encode_set(unsigned char c, UrlEncodeSet set) noexcept {
  switch (set) {
    case UrlEncodeSet::C0Control: return url_sets::C0Control::kTable[c];
    case UrlEncodeSet::Fragment: return url_sets::Fragment::kTable[c];
    case UrlEncodeSet::Query: return url_sets::Query::kTable[c];
    case UrlEncodeSet::SpecialQuery: return url_sets::SpecialQuery::kTable[c];
    case UrlEncodeSet::Path: return url_sets::Path::kTable[c];
    case UrlEncodeSet::Userinfo: return url_sets::Userinfo::kTable[c];
    case UrlEncodeSet::Component: return url_sets::Component::kTable[c];
  }
  // Reached only by a value that is no enumerator; such a byte counts as one to encode.
  return true;
}

// The explicit template argument picks the header's two-argument overload, so this does not call
// itself.
void append_url_encoded(std::string& out, std::string_view text, UrlEncodeSet set) {
  switch (set) {
    case UrlEncodeSet::C0Control: return append_url_encoded<url_sets::C0Control>(out, text);
    case UrlEncodeSet::Fragment: return append_url_encoded<url_sets::Fragment>(out, text);
    case UrlEncodeSet::Query: return append_url_encoded<url_sets::Query>(out, text);
    case UrlEncodeSet::SpecialQuery: return append_url_encoded<url_sets::SpecialQuery>(out, text);
    case UrlEncodeSet::Path: return append_url_encoded<url_sets::Path>(out, text);
    case UrlEncodeSet::Userinfo: return append_url_encoded<url_sets::Userinfo>(out, text);
    case UrlEncodeSet::Component: return append_url_encoded<url_sets::Component>(out, text);
  }
}

}  // namespace zarvi::base
