// Fuzzes the reader of response heads: the input, cut after each line feed, is the header lines
// libcurl would hand over. Whatever it is, a complete head has a final status and at most 1,000
// fields, and its fields have lower-case names without colons and values without surrounding
// blanks; a refused head stays refused.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/http/response_head_parser.h"

namespace {

using zarvi::platform::http::ResponseHeadParser;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ResponseHeadParser parser;
  std::size_t start = 0;
  bool complete = false;
  bool refused = false;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    end = end == std::string_view::npos ? input.size() : end + 1;
    const ResponseHeadParser::Step step = parser.take_line(input.substr(start, end - start));
    const bool now = step == ResponseHeadParser::Step::Complete;
    ZARVI_FUZZ_CHECK(!complete || now);  // once complete, it stays so
    ZARVI_FUZZ_CHECK(!refused || step == ResponseHeadParser::Step::TooManyLines);  // and once refused
    complete = now;
    refused = step == ResponseHeadParser::Step::TooManyLines;
    start = end;
  }
  ZARVI_FUZZ_CHECK(parser.complete() == complete);
  if (!complete) return 0;
  ZARVI_FUZZ_CHECK(parser.status() < 100 || parser.status() >= 200);
  const auto headers = parser.take_headers();
  ZARVI_FUZZ_CHECK(headers.size() <= ResponseHeadParser::kMaxHeaderLines);
  for (const auto& [name, value] : headers.entries()) {
    ZARVI_FUZZ_CHECK(!name.empty());
    for (char c : name) ZARVI_FUZZ_CHECK(c != ':' && !(c >= 'A' && c <= 'Z'));
    ZARVI_FUZZ_CHECK(value.empty() || (!is_blank(value.front()) && !is_blank(value.back())));
  }
  return 0;
}
