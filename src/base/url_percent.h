// The URL Standard's percent-encode sets and the UTF-8 percent-encoding of already-UTF-8 text.
// Every byte of a multi-byte sequence is outside all sets' ASCII range, so encoding byte by byte
// gives the same result as encoding code point by code point.
#pragma once

#include <string>
#include <string_view>

#include "base/hex.h"
#include "base/url_scan.h"

namespace zarvi::base {

enum class UrlEncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

// Each set as a byte class (url_scan.h) for the parser's bulk copies.
namespace url_sets {
using C0Control = url_scan::ByteClass<0x20, true>;
using Fragment = url_scan::ByteClass<0x21, true, '"', '<', '>', '`'>;
using Query = url_scan::ByteClass<0x21, true, '"', '#', '<', '>'>;
using SpecialQuery = url_scan::ByteClass<0x21, true, '"', '#', '<', '>', '\''>;
using Path = url_scan::ByteClass<0x21, true, '"', '#', '<', '>', '?', '`', '{', '}'>;
using Userinfo = url_scan::ByteClass<0x21, true, '"', '#', '<', '>', '?', '`', '{', '}', '/', ':', ';', '=', '@',
                                     '[', '\\', ']', '^', '|'>;
using Component = url_scan::ByteClass<0x21, true, '"', '#', '<', '>', '?', '`', '{', '}', '/', ':', ';', '=', '@',
                                      '[', '\\', ']', '^', '|', '$', '%', '&', '+', ','>;
}  // namespace url_sets

[[nodiscard]] bool in_url_encode_set(unsigned char c, UrlEncodeSet set) noexcept;

// Appends `text` to `out`, each byte in `set` written as "%XX" (upper-case hex).
void append_url_encoded(std::string& out, std::string_view text, UrlEncodeSet set);

// The same with the set given as its byte class: plain runs are copied whole.
template <typename Set>
void append_url_encoded(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t plain_end = Set::find(text, i);
    out.append(text.data() + i, plain_end - i);
    std::size_t end = plain_end;
    while (end < text.size() && Set::kTable[static_cast<unsigned char>(text[end])]) ++end;
    if (end > plain_end) {
      const std::size_t old = out.size();
      const std::size_t size = old + 3 * (end - plain_end);
      // The size is returned as computed here: libstdc++ 12 may pass the grown capacity as `n`.
      out.resize_and_overwrite(size, [&](char* p, std::size_t) {
        char* w = p + old;
        for (std::size_t k = plain_end; k < end; ++k) {
          const auto c = static_cast<unsigned char>(text[k]);
          *w++ = '%';
          *w++ = kHexDigitsUpper[c >> 4];
          *w++ = kHexDigitsUpper[c & 0x0F];
        }
        return size;
      });
    }
    i = end;
  }
}


}  // namespace zarvi::base
