// Reads the header lines of a response, as libcurl hands them over one by one, into the response
// head: the status line starts a block, an empty line ends it. Interim (1xx) blocks are skipped;
// the first block with a final status is the head. A block of more than kMaxHeaderLines lines
// (fields, folded continuations and lines without a colon alike) ends the response as refused:
// no real service sends that many, and a hostile one could otherwise send as many as the
// transport lets through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/header_map.h"

namespace zarvi::platform::http {

class ResponseHeadParser {
 public:
  enum class Step { More, Complete, TooManyLines };

  static constexpr std::size_t kMaxHeaderLines = 1'000;

  // One line, with or without its line end. After Complete, further lines (trailers) are ignored;
  // after TooManyLines every further line gives TooManyLines.
  Step take_line(std::string_view line);

  [[nodiscard]] bool complete() const noexcept { return complete_; }
  [[nodiscard]] std::uint16_t status() const noexcept { return status_; }
  // The head's headers, once complete.
  [[nodiscard]] HeaderMap take_headers();

 private:
  bool in_block_ = false;
  bool complete_ = false;
  bool refused_ = false;
  std::size_t block_lines_ = 0;  // header lines of the current block
  std::uint16_t status_ = 0;
  std::vector<std::pair<std::string, std::string>> fields_;  // as received, for folding
};

}  // namespace zarvi::platform::http
