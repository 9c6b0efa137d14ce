// The added tokens of a tokenizer.json (the chat markers among them): found in the text before the
// pre-tokenizer runs, leftmost first and longest among those starting at one place, with their
// lstrip, rstrip and single_word rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "reword/tokenizer/token_table.h"

namespace zarvi::reword {

struct AddedToken {
  std::uint32_t id;
  std::string content;
  bool special;
  bool normalized;
  bool lstrip;
  bool rstrip;
  bool single_word;
};

// A stretch of text: either an added token (`id` set) or text for the pre-tokenizer.
struct Segment {
  std::string text;
  std::optional<std::uint32_t> id;
};

enum class MatchOn { RawText, NormalizedText };

class AddedTokens {
 public:
  // `config` is the file's "added_tokens" value (absent or null for none).
  [[nodiscard]] static Result<AddedTokens> from_json(const nlohmann::json& config);

  // Cuts `text` around the tokens that are matched on this kind of text.
  [[nodiscard]] std::vector<Segment> split(std::string_view text, MatchOn on) const;

  [[nodiscard]] const TokenTable& table() const { return table_; }
  [[nodiscard]] bool is_special(std::uint32_t id) const;

 private:
  AddedTokens() = default;
  [[nodiscard]] const AddedToken* match_at(std::string_view text, std::size_t pos, MatchOn on) const;

  std::vector<AddedToken> tokens_;  // longest content first
  std::array<std::vector<std::size_t>, 256> by_first_byte_;
  TokenTable table_;
};

}  // namespace zarvi::reword
