#include "web_access/oauth_request_line.h"

#include <span>

#include "base/utf8.h"

namespace zarvi::web_access {

std::optional<std::string> read_request_line(platform::net::TcpStream& connection, platform::net::Deadline deadline) {
  std::string line;
  // One byte at a time: what follows the line (the headers) must stay unread, and a request line
  // is short. One byte more than the limit tells whether the line feed came in time.
  while (line.size() <= kMaxRequestLineBytes) {
    char byte = 0;
    auto read = connection.read_exact(std::span<char>(&byte, 1), deadline);
    if (!read) {
      if (read.error().kind != platform::net::IoErrorKind::Closed) return std::nullopt;
      break;
    }
    line.push_back(byte);
    if (byte == '\n') break;
  }
  if (line.size() > kMaxRequestLineBytes && line.back() != '\n') return std::nullopt;
  if (!base::is_valid_utf8(line)) return std::nullopt;
  return line;
}

std::optional<std::string_view> request_target(std::string_view line) {
  std::size_t pos = 0;
  int piece = 0;
  while (pos < line.size()) {
    const auto skip = [&](bool white) {
      while (pos < line.size()) {
        const base::CodePoint c = base::decode_code_point(line, pos);
        if (base::is_unicode_white_space(c.value) != white) return;
        pos += c.length;
      }
    };
    skip(true);
    if (pos == line.size()) break;
    const std::size_t start = pos;
    skip(false);
    if (++piece == 2) return line.substr(start, pos - start);
  }
  return std::nullopt;
}

std::optional<std::string_view> redirect_query(std::string_view target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  return target.substr(mark + 1);
}

}  // namespace zarvi::web_access
