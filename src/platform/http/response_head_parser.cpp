/*
 * Sorts each line by the state earlier lines left, gathering fields until an empty line closes a
 * block whose status is not interim. A new status line discards the fields and count so far, so
 * interim headers vanish. Completion and refusal are final, and take_headers then empties the
 * parser's fields.
 */
#include "platform/http/response_head_parser.h"

#include <string>

namespace zarvi::platform::http {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// "HTTP/1.1 200 OK" or "HTTP/2 200": the three digits after the first blank.
std::uint16_t status_of(std::string_view line) {
  const auto blank = line.find(' ');
  // In "HTTP/2 200" the blank is at 6, so 10 characters suffice. An unreadable status gives 0,
  // which is not interim, so its block still completes the head.
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  std::uint16_t status = 0;
  for (char c : line.substr(blank + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
  }
  return status;
}

}  // namespace

ResponseHeadParser::Step ResponseHeadParser::take_line(std::string_view line) {
  if (complete_) return Step::Complete;
  if (refused_) return Step::TooManyLines;
  // The line feed goes first, since it hides the carriage return before it.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    in_block_ = true;
    status_ = status_of(line);
    fields_.clear();
    block_lines_ = 0;
    return Step::More;
  }
  if (!in_block_) return Step::More;
  if (line.empty()) {
    in_block_ = false;
    if (status_ >= 100 && status_ < 200) return Step::More;
    complete_ = true;
    return Step::Complete;
  }
  if (++block_lines_ > kMaxHeaderLines) {
    refused_ = true;
    fields_.clear();
    return Step::TooManyLines;
  }
  if (is_blank(line.front())) {
    // An obsolete folded continuation: it joins the previous value with one blank.
    const std::string_view more = trim_blanks(line);
    // With no field yet there is nothing to continue, so the line is dropped, though it was
    // counted.
    if (fields_.empty() || more.empty()) return Step::More;
    std::string& value = fields_.back().second;
    if (!value.empty()) value += ' ';
    value += more;
    return Step::More;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return Step::More;
  fields_.emplace_back(line.substr(0, colon), trim_blanks(line.substr(colon + 1)));
  return Step::More;
}

HeaderMap ResponseHeadParser::take_headers() {
  HeaderMap headers = HeaderMap::from_fields(std::move(fields_));
  fields_.clear();
  return headers;
}

}  // namespace zarvi::platform::http
