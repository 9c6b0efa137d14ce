// The job log: the page's log lines and failure message on standard error. Page text is written
// with its control characters escaped, so a page cannot move the cursor or recolour the terminal.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::automation {

// C0 controls other than tab and line feed, DEL and U+0080–U+009F become "\u{XX}" (upper-case
// hex); everything else is kept byte for byte.
[[nodiscard]] std::string escape_page_text(std::string_view text);

// "zarvi[{level}]: {msg}\n", both escaped.
[[nodiscard]] std::string log_line(std::string_view level, std::string_view msg);

// "zarvi: {message}\n", escaped.
[[nodiscard]] std::string fail_line(std::string_view message);

// Writes the line to standard error in one write, so lines from different threads never mix.
void cli_log(std::string_view level, std::string_view msg);
void write_to_stderr(std::string_view line);

}  // namespace zarvi::automation
