// The pre-tokenizer of a tokenizer.json: cuts a text into the words that the model encodes one by
// one. Supported: Split (regex or literal pattern, every behaviour, inverted or not), ByteLevel,
// Digits, Punctuation, Whitespace, WhitespaceSplit, none, and a Sequence of these; anything else is
// refused at load.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "reword/tokenizer/split_regex.h"

namespace zarvi::reword {

enum class SplitBehavior { Removed, Isolated, MergedWithPrevious, MergedWithNext, Contiguous };

class PreTokenizer {
 public:
  // `config` is the file's "pre_tokenizer" value (null for none).
  [[nodiscard]] static Result<PreTokenizer> from_json(const nlohmann::json& config);

  [[nodiscard]] Result<std::vector<std::string>> split(std::string text) const;

 private:
  // Characters that match one by one, for the pre-tokenizers defined by a character class.
  enum class CharClass { Numeric, Punctuation, WhiteSpace };
  struct Split {
    std::variant<SplitRegex, CharClass> matcher;
    SplitBehavior behavior;
    bool invert;
  };
  struct ByteLevel {
    bool add_prefix_space;
    bool use_regex;
  };
  using Step = std::variant<Split, ByteLevel>;

  // Each character of the class in `word`, as byte ranges.
  [[nodiscard]] static std::vector<std::pair<std::size_t, std::size_t>> class_matches(std::string_view word,
                                                                                      CharClass char_class);
  [[nodiscard]] static Result<void> add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth);

  std::vector<Step> steps_;
  SplitRegex gpt2_pattern_;

  explicit PreTokenizer(std::vector<Step> steps, SplitRegex gpt2_pattern)
      : steps_(std::move(steps)), gpt2_pattern_(std::move(gpt2_pattern)) {}
};

}  // namespace zarvi::reword
