// The BPE model of a tokenizer.json: vocabulary, ranked merges, unknown token, byte fallback and
// ignore_merges. Word prefixes/suffixes and dropout are refused at load.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "reword/tokenizer/token_table.h"

namespace zarvi::reword {

class BpeModel {
 public:
  // `config` is the file's "model" value.
  [[nodiscard]] static Result<BpeModel> from_json(const nlohmann::json& config);

  // Appends the ids of one pre-tokenized word.
  [[nodiscard]] Result<void> encode_word(std::string_view word, std::vector<std::uint32_t>& out) const;

  [[nodiscard]] const TokenTable& vocab() const { return vocab_; }

 private:
  struct MergeTarget {
    std::uint32_t rank;
    std::uint32_t id;
  };
  static std::uint64_t pair_key(std::uint32_t left, std::uint32_t right) {
    return (static_cast<std::uint64_t>(left) << 32) | right;
  }
  [[nodiscard]] Result<void> initial_symbols(std::string_view word, std::vector<std::uint32_t>& ids) const;

  BpeModel() = default;

  TokenTable vocab_;
  std::unordered_map<std::uint64_t, MergeTarget> merges_;
  std::optional<std::uint32_t> unk_id_;
  bool fuse_unk_ = false;
  bool byte_fallback_ = false;
  bool ignore_merges_ = false;
};

}  // namespace zarvi::reword
