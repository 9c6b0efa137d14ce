// The BPE model alone: merge order, unknown characters, byte fallback and ignore_merges.
#include "reword/tokenizer/bpe_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zarvi::reword {
namespace {

using Ids = std::vector<std::uint32_t>;

// Vocabulary: a=0 b=1 c=2 ab=3 bc=4 abc=5 <unk>=6 <0xC3>=7 <0xA9>=8 aa=9 aaaa=10.
nlohmann::json model_json() {
  return {{"type", "BPE"},
          {"vocab", {{"a", 0}, {"b", 1}, {"c", 2}, {"ab", 3}, {"bc", 4}, {"abc", 5}, {"<unk>", 6},
                     {"<0xC3>", 7}, {"<0xA9>", 8}, {"aa", 9}, {"aaaa", 10}}},
          {"merges", {"b c", "a b", "a bc", "a a", "aa aa"}}};
}

Ids encode(const nlohmann::json& config, const std::string& word) {
  const auto model = BpeModel::from_json(config);
  EXPECT_TRUE(model.has_value()) << model.error();
  Ids ids;
  const auto done = model->encode_word(word, ids);
  EXPECT_TRUE(done.has_value()) << done.error();
  return ids;
}

TEST(BpeModel, MergesLowestRankFirst) {
  const struct {
    std::string word;
    Ids ids;
  } cases[] = {
      {"abc", {5}},          // "b c" (rank 0) before "a b" (rank 1), then "a bc"
      {"ab", {3}},
      {"cab", {2, 3}},
      {"aaa", {9, 0}},       // leftmost first among equal ranks
      {"aaaaa", {10, 0}},
      {std::string(5000, 'a'), Ids(1250, 10)},
  };
  for (const auto& [word, ids] : cases) EXPECT_EQ(encode(model_json(), word), ids) << word.substr(0, 20);
}

TEST(BpeModel, SpellsUnknownCharactersWithFallbacks) {
  auto with_unk = model_json();
  with_unk["unk_token"] = "<unk>";
  EXPECT_EQ(encode(with_unk, "axxb"), (Ids{0, 6, 6, 1}));

  auto fused = with_unk;
  fused["fuse_unk"] = true;
  EXPECT_EQ(encode(fused, "axxb"), (Ids{0, 6, 1}));

  auto bytes = with_unk;
  bytes["byte_fallback"] = true;
  EXPECT_EQ(encode(bytes, "a\u00e9\u00e8"), (Ids{0, 7, 8, 6}));  // "è" lacks <0xA8>: unknown

  const auto strict = BpeModel::from_json(model_json());
  ASSERT_TRUE(strict.has_value());
  Ids ids;
  const auto refused = strict->encode_word("ax", ids);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no token for the character x and no unknown token");
}

TEST(BpeModel, IgnoreMergesTakesWholeWordsFromTheVocabulary) {
  auto config = model_json();
  config["vocab"]["ac"] = 11;
  config["ignore_merges"] = true;
  EXPECT_EQ(encode(config, "ac"), (Ids{11}));     // no merge makes "ac"
  EXPECT_EQ(encode(config, "abca"), (Ids{5, 0}));  // not in the vocabulary: merged as usual
}

}  // namespace
}  // namespace zarvi::reword
