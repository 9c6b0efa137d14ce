// The normalizer of a tokenizer.json: NFC, NFD, NFKC, NFKD, Lowercase, Strip, Replace, Prepend and
// a Sequence of these, applied in the file's order; anything else is refused at load.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "reword/tokenizer/split_regex.h"
#include "reword/tokenizer/unicode_text.h"

namespace zarvi::reword {

class Normalizer {
 public:
  // `config` is the file's "normalizer" value (null for none).
  [[nodiscard]] static Result<Normalizer> from_json(const nlohmann::json& config);

  [[nodiscard]] Result<std::string> apply(std::string_view text) const;

 private:
  struct Lowercase {};
  struct Strip {
    bool left;
    bool right;
  };
  struct Prepend {
    std::string text;
  };
  using Step = std::variant<NormalForm, Lowercase, Strip, RegexReplace, Prepend>;

  [[nodiscard]] static Result<void> add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth);

  explicit Normalizer(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::vector<Step> steps_;
};

}  // namespace zarvi::reword
