// A pre-tokenizer pattern compiled with PCRE2 in UTF mode with Unicode properties (\p{L}, \s and
// \d by Unicode), which is how tokenizer.json patterns are meant.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace zarvi::reword {

class SplitRegex {
 public:
  [[nodiscard]] static Result<SplitRegex> compile(std::string_view pattern);

  // A pattern field of the file, {"String": literal} or {"Regex": pattern}; `what` names the part.
  [[nodiscard]] static Result<SplitRegex> from_pattern(const nlohmann::json& pattern, std::string_view what);

  // Byte ranges [begin, end) of the non-empty matches in `text` (valid UTF-8), left to right.
  [[nodiscard]] Result<std::vector<std::pair<std::size_t, std::size_t>>> matches(std::string_view text) const;

  // `text` with every match replaced by `content`, taken literally.
  [[nodiscard]] Result<std::string> replace_all(std::string_view text, std::string_view content) const;

 private:
  struct Code;
  struct CodeFree {
    void operator()(Code* code) const;
  };
  explicit SplitRegex(std::shared_ptr<Code> code) : code_(std::move(code)) {}

  std::shared_ptr<Code> code_;
};

// A Replace part (of the normalizer or the decoder): every match of its pattern becomes its
// content, taken literally.
struct RegexReplace {
  SplitRegex pattern;
  std::string content;

  // `config` is the part's object; `what` names it in messages ("decoder Replace").
  [[nodiscard]] static Result<RegexReplace> from_json(const nlohmann::json& config, std::string_view what);

  [[nodiscard]] Result<std::string> apply(std::string_view text) const { return pattern.replace_all(text, content); }
};

}  // namespace zarvi::reword
