// The URL Standard's percent-encode sets and the UTF-8 percent-encoding of already-UTF-8 text.
// Every byte of a multi-byte sequence is outside all sets' ASCII range, so encoding byte by byte
// gives the same result as encoding code point by code point.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::base {

enum class UrlEncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

[[nodiscard]] bool in_url_encode_set(unsigned char c, UrlEncodeSet set) noexcept;

// Appends `text` to `out`, each byte in `set` written as "%XX" (upper-case hex).
void append_url_encoded(std::string& out, std::string_view text, UrlEncodeSet set);

// "%XX" escapes become their bytes; a "%" without two hex digits stays as it is.
[[nodiscard]] std::string url_percent_decode(std::string_view text);

}  // namespace zarvi::base
