#include "platform/http/request_header_lines.h"

#include <array>
#include <string_view>

namespace zarvi::platform::http {

namespace {

// What libcurl adds to a request by itself, apart from Host, User-Agent and Content-Length.
constexpr std::array<std::string_view, 3> kAddedByLibcurl = {"accept", "expect", "content-type"};

// libcurl reads a line whose value is only blanks as a removal.
bool blank_only(std::string_view value) { return value.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::vector<std::string> request_header_lines(const HeaderMap& headers) {
  std::vector<std::string> lines;
  lines.reserve(headers.size() + kAddedByLibcurl.size());
  for (const auto& [name, value] : headers.entries()) {
    lines.push_back(blank_only(value) ? name + ";" : name + ": " + value);
  }
  for (std::string_view name : kAddedByLibcurl) {
    if (!headers.contains(name)) lines.push_back(std::string(name) + ":");
  }
  return lines;
}

}  // namespace zarvi::platform::http
