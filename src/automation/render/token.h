// The render server's access token: 16 random bytes as 32 lower-case hex characters, new at every
// start, known only to this process and to readers of the discovery file.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::automation::render {

// A fresh token from the operating system's random source; a failing source ends the process.
[[nodiscard]] std::string new_token();

// True only for a non-empty stored token and a candidate of the same length with equal bytes, in
// time that tells nothing about how much of a guess was right (base::token_equals).
[[nodiscard]] bool token_matches(std::string_view stored, std::string_view candidate);

}  // namespace zarvi::automation::render
