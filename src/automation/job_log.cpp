/*
 * Builds the lines a job prints and writes them to standard error, passing every piece of page
 * text through escape_page_text before the fixed prefix and line feed are added.
 */
#include "automation/job_log.h"

#include <unistd.h>

#include "base/frames.h"
#include "base/hex.h"

namespace zarvi::automation {

namespace {

void append_escape(std::string& out, unsigned code) {
  out += "\\u{";
  out += base::kHexDigitsUpper[(code >> 4) & 0xF];
  out += base::kHexDigitsUpper[code & 0xF];
  out += '}';
}

}  // namespace

std::string escape_page_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for less than
    // 0x20, which would escape ordinary UTF-8 text.
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F) {
      append_escape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080–U+009F, the C1 controls, in UTF-8.
      append_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string log_line(std::string_view level, std::string_view msg) {
  // Line feeds in msg survive, so one message can fill several lines, of which the first alone has
  // the prefix.
  return "zarvi[" + escape_page_text(level) + "]: " + escape_page_text(msg) + "\n";
}

std::string fail_line(std::string_view message) { return "zarvi: " + escape_page_text(message) + "\n"; }

void write_to_stderr(std::string_view line) {
  [[maybe_unused]] const Result<void> written = base::write_all(STDERR_FILENO, line);
}

void cli_log(std::string_view level, std::string_view msg) { write_to_stderr(log_line(level, msg)); }

}  // namespace zarvi::automation
