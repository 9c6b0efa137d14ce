// Pre-tokenizers: each Split behaviour, inversion, ByteLevel with its built-in word split and
// prefix space, and a Sequence.
#include "reword/tokenizer/pre_tokenizer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zarvi::reword {
namespace {

using Words = std::vector<std::string>;

Words split(const nlohmann::json& config, const std::string& text) {
  const auto pre = PreTokenizer::from_json(config);
  EXPECT_TRUE(pre.has_value()) << pre.error();
  const auto words = pre->split(text);
  EXPECT_TRUE(words.has_value()) << words.error();
  return *words;
}

// A String pattern is literal, so every single dash is one match; `invert` makes the text between
// the dashes the match instead.
nlohmann::json dash_split(const char* behavior, bool invert) {
  return {{"type", "Split"}, {"pattern", {{"String", "-"}}}, {"behavior", behavior}, {"invert", invert}};
}

// MergedWithPrevious joins a match only to text that is no match itself, so in "a-b--c" the second
// dash of "--" stands alone. Inverted, the letters are the matches: "b" joins the dash before it
// as "-b", and Removed leaves three dashes.
TEST(PreTokenizer, SplitsByEveryBehaviour) {
  const struct {
    const char* behavior;
    bool invert;
    Words words;
  } cases[] = {
      {"Removed", false, {"a", "b", "c"}},
      {"Isolated", false, {"a", "-", "b", "-", "-", "c"}},
      {"MergedWithPrevious", false, {"a-", "b-", "-", "c"}},
      {"MergedWithNext", false, {"a", "-b", "-", "-c"}},
      {"Contiguous", false, {"a", "-", "b", "--", "c"}},
      {"Removed", true, {"-", "-", "-"}},
      {"MergedWithPrevious", true, {"a", "-b", "-", "-c"}},
      {"Contiguous", true, {"a", "-", "b", "--", "c"}},
  };
  for (const auto& [behavior, invert, words] : cases) {
    EXPECT_EQ(split(dash_split(behavior, invert), "a-b--c"), words)
        << behavior << (invert ? " inverted" : "");
  }
}

TEST(PreTokenizer, ByteLevelSplitsLikeGpt2AndSpellsBytes) {
  const nlohmann::json byte_level = {{"type", "ByteLevel"}, {"add_prefix_space", false}};
  // Without `use_regex` the word split is on. Of two spaces the first stands alone and the second
  // leads the next word.
  EXPECT_EQ(split(byte_level, "Hello  world's 42!"),
            (Words{"Hello", "Ġ", "Ġworld", "'s", "Ġ42", "!"}));
  // A tab cannot lead a word as a space can, so it stays apart. Newline, byte 0x0A, is spelled
  // U+010A.
  EXPECT_EQ(split(byte_level, "a\n\tb"), (Words{"a", "Ċ", "ĉ", "b"}));
  // U+FEFF is no white space for \s (Unicode White_Space): it sticks to the punctuation run.
  EXPECT_EQ(split(byte_level, "a \xef\xbb\xbf"), (Words{"a", "Ġï»¿"}));

  const nlohmann::json prefixed = {{"type", "ByteLevel"}, {"add_prefix_space", true}, {"use_regex", false}};
  // With the regex off the text stays one word; the prefix is added only where no space leads
  // already.
  EXPECT_EQ(split(prefixed, "Hi you"), (Words{"ĠHiĠyou"}));
  EXPECT_EQ(split(prefixed, " Hi"), (Words{"ĠHi"}));
}

TEST(PreTokenizer, RunsASequenceInOrder) {
  const nlohmann::json sequence = {
      {"type", "Sequence"},
      {"pretokenizers",
       {{{"type", "Split"}, {"pattern", {{"Regex", R"(\p{N}{1,3})"}}}, {"behavior", "Isolated"}, {"invert", false}},
        {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", false}}}}};
  // The Split cuts "12345" into "123" and "45" first; ByteLevel then only respells each piece, so
  // é (bytes C3 A9) becomes two characters.
  EXPECT_EQ(split(sequence, "x12345 é"), (Words{"x", "123", "45", "ĠÃ©"}));
  EXPECT_EQ(split(nullptr, "as is"), (Words{"as is"}));
}

}  // namespace
}  // namespace zarvi::reword
