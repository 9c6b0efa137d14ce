// The decoder of a tokenizer.json: turns the tokens of some ids back into text. Supported:
// ByteLevel, Replace, Strip, Fuse, ByteFallback and a Sequence of these, each working on the list
// of token texts in the file's order; anything else, and no decoder, is refused at load.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "reword/tokenizer/split_regex.h"

namespace zarvi::reword {

class Decoder {
 public:
  // `config` is the file's "decoder" value.
  [[nodiscard]] static Result<Decoder> from_json(const nlohmann::json& config);

  // The text of the tokens, as valid UTF-8.
  [[nodiscard]] Result<std::string> decode(std::vector<std::string> tokens) const;

 private:
  struct ByteLevel {};
  struct Strip {
    char32_t content;
    std::size_t start;
    std::size_t stop;
  };
  struct Fuse {};
  struct ByteFallback {};
  using Step = std::variant<ByteLevel, RegexReplace, Strip, Fuse, ByteFallback>;

  [[nodiscard]] static Result<void> add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth);

  explicit Decoder(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::vector<Step> steps_;
};

}  // namespace zarvi::reword
