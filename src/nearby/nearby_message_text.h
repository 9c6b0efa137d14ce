// The three exchange messages as they go on the wire, assembled piece by piece (no general JSON
// writer), with the exchange's own escaping: only the quotation mark, the backslash and control
// characters are escaped, and those below U+0020 other than tab, line feed and carriage return as
// \u00XX in lower-case hex. Everything else, the slash and non-ASCII included, goes as itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvi::nearby {

// Appends the escaped `text` to `out`; never fails.
void nearby_json_escape(std::string_view text, std::string& out);

// {"v":1,"kind":"invite","token":"TOKEN","exp":EXP,"nonce":"NONCE"}
[[nodiscard]] std::string nearby_invite_json(std::string_view token, std::uint64_t exp, std::string_view nonce);
// {"v":1,"kind":"reply","token":"TOKEN"}
[[nodiscard]] std::string nearby_reply_json(std::string_view token);
// {"v":1,"kind":"decline"}
[[nodiscard]] std::string nearby_decline_json();

}  // namespace zarvi::nearby
