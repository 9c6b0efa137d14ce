// The pre-tokenizer of a tokenizer.json: cuts a text into the words that the model encodes one by
// one. Supported: Split (regex or literal pattern, every behaviour, inverted or not), ByteLevel and a
// Sequence of these; anything else is refused at load.
#pragma once

#include <string>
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
  struct Split {
    SplitRegex regex;
    SplitBehavior behavior;
    bool invert;
  };
  struct ByteLevel {
    bool add_prefix_space;
    bool use_regex;
  };
  using Step = std::variant<Split, ByteLevel>;

  [[nodiscard]] static Result<void> add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth);

  std::vector<Step> steps_;
  SplitRegex gpt2_pattern_;

  explicit PreTokenizer(std::vector<Step> steps, SplitRegex gpt2_pattern)
      : steps_(std::move(steps)), gpt2_pattern_(std::move(gpt2_pattern)) {}
};

}  // namespace zarvi::reword
