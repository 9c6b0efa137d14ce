// The tokenizer on the tiny fixture (byte-level BPE, NFC, a SmolLM-style split pattern, the chat
// markers as special tokens and one normal added token that strips white space around it), and
// the load errors of files it must refuse.
#include "reword/tokenizer/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace zarvi::reword {
namespace {

const std::string kFixture = ZARVI_SOURCE_DIR "/tests/unit/reword/tokenizer/tiny_tokenizer.json";

// Parsed anew on each call, so a test can change its copy without affecting the file or tiny().
nlohmann::json fixture_json() {
  std::ifstream in(kFixture);
  return nlohmann::json::parse(in);
}

// Loaded once, on first use, and shared by the tests as const; a test that needs other settings
// builds its own Tokenizer from fixture_json().
const Tokenizer& tiny() {
  static const Tokenizer tokenizer = [] {
    auto loaded = Tokenizer::load(kFixture);
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return std::move(loaded).value();
  }();
  return tokenizer;
}

using Ids = std::vector<std::uint32_t>;

struct EncodeCase {
  const char* text;
  Ids ids;
};

// In these rows a byte that no merge took has its value plus 3 as its id, so they can be checked
// by hand: "a" is 97 and gives 100, newline is 10 and gives 13. U+FEFF is EF BB BF (239, 187, 191)
// and gives 242, 190, 194. In "1234" the split leaves "123" and "4"; "12" merges to 280, then 3
// and 4 give 54 and 55.
TEST(Tokenizer, EncodesTextsAsTheReferenceDoes) {
  // Ids confirmed with the JavaScript reference tokenizer on the same file.
  const EncodeCase cases[] = {
      {"", {}},
      {"hello world", {262, 267}},
      {"<|im_start|>user\nhello<|im_end|>\n", {1, 279, 13, 262, 2, 13}},
      {"caf\u00e9", {102, 100, 105, 271}},
      {"cafe\u0301", {102, 100, 105, 271}},               // NFC first
      {"the  [MARK]  in", {119, 259, 283, 275}},           // "h e" outranks "t h"; [MARK] strips both sides
      {"1234", {280, 54, 55}},                             // digits in runs of at most three
      {"<|im_end|", {63, 127, 108, 112, 98, 104, 113, 103, 127}},  // an unfinished marker is plain text
      {"a\ufeff[MARK]\ufeffb", {100, 242, 190, 194, 283, 242, 190, 194, 101}},  // U+FEFF is no white space
      {"\xff", {242, 194, 192}},                           // invalid UTF-8 reads as U+FFFD
  };
  for (const auto& [text, ids] : cases) {
    const auto encoded = tiny().encode(text);
    ASSERT_TRUE(encoded.has_value()) << encoded.error();
    EXPECT_EQ(*encoded, ids) << text;
  }
}

// Skip drops ids 1 and 2, the chat markers, but keeps 283, which is an added token without being
// special. The spaces that [MARK] stripped while encoding do not come back, so that text does not
// survive a round trip. Id 198 is the lone byte C3 (195 + 3): it decodes to U+FFFD and is no
// error.
TEST(Tokenizer, DecodesSkippingSpecialTokensAsLossyUtf8) {
  struct Case {
    Ids ids;
    SpecialTokens special;
    std::string text;
  };
  const Case cases[] = {
      {{1, 279, 13, 262, 2, 13}, SpecialTokens::Skip, "user\nhello\n"},
      {{1, 279, 13, 262, 2, 13}, SpecialTokens::Keep, "<|im_start|>user\nhello<|im_end|>\n"},
      {{119, 259, 283, 275}, SpecialTokens::Skip, "the[MARK]in"},   // a normal added token stays
      {{102, 100, 105, 198}, SpecialTokens::Skip, "caf\ufffd"},     // half of "é"
      {{262, 999999, 267}, SpecialTokens::Skip, "hello world"},     // unknown ids are left out
      {{}, SpecialTokens::Skip, ""},
  };
  for (const auto& [ids, special, text] : cases) {
    const auto decoded = tiny().decode(ids, special);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, text);
  }
}

// Added tokens and the model's vocabulary answer through the same call. A vocabulary token is
// looked up in its byte-level spelling, with Ġ for the space; an unknown name gives nullopt, not a
// substitute id.
TEST(Tokenizer, LooksUpTokenIds) {
  EXPECT_EQ(tiny().token_to_id("<|im_end|>"), 2u);
  EXPECT_EQ(tiny().token_to_id("[MARK]"), 283u);
  EXPECT_EQ(tiny().token_to_id("hello"), 262u);
  EXPECT_EQ(tiny().token_to_id("Ġworld"), 267u);
  EXPECT_EQ(tiny().token_to_id("goodbye"), std::nullopt);
}

// Word characters here go beyond ASCII: é, the underscore and the Arabic digit U+0662 each block
// the match, while a hyphen, an em dash or the end of the text allows it.
TEST(Tokenizer, MatchesSingleWordTokensOnlyBetweenNonWordCharacters) {
  auto json = fixture_json();
  json["added_tokens"].push_back({{"id", 300}, {"content", "in"}, {"single_word", true}, {"lstrip", false},
                                  {"rstrip", false}, {"normalized", false}, {"special", false}});
  const auto tokenizer = Tokenizer::from_json(json.dump());
  ASSERT_TRUE(tokenizer.has_value()) << tokenizer.error();
  const struct {
    const char* text;
    bool matched;
  } cases[] = {{"in", true}, {"-in.", true}, {"\u2014in", true}, {"tin", false}, {"in_", false},
               {"\u00e9in", false}, {"in\u0662", false}};
  for (const auto& [text, matched] : cases) {
    // The text is wrapped as a JSON string and parsed back, which leaves these rows unchanged; a
    // row with a quote or a backslash would have to be escaped for JSON as well.
    const auto ids = tokenizer->encode(nlohmann::json::parse(std::string("\"") + text + "\"").get<std::string>());
    ASSERT_TRUE(ids.has_value());
    // Only the number of 300s is compared, so the ids of the surrounding characters do not matter.
    EXPECT_EQ(std::count(ids->begin(), ids->end(), 300u) == 1, matched) << text;
  }
}

TEST(Tokenizer, ReadsMergesInPairFormLikeStringForm) {
  auto json = fixture_json();
  for (auto& merge : json["model"]["merges"]) {
    const std::string line = merge;
    // The one plain space is the separator, since byte-level spelling writes a space inside a
    // token as Ġ: "h e" becomes ["h", "e"].
    const auto space = line.find(' ');
    merge = nlohmann::json::array({line.substr(0, space), line.substr(space + 1)});
  }
  const auto pairs = Tokenizer::from_json(json.dump());
  ASSERT_TRUE(pairs.has_value()) << pairs.error();
  for (const char* text : {"hello world", "the user in 12 caf\u00e9", "  \n\n  sys"}) {
    // tiny() read the string form of the same merges, so its ids are the expected ones.
    EXPECT_EQ(pairs->encode(text), tiny().encode(text)) << text;
  }
}

// Each row breaks one place of a fresh copy, so the error can come only from that change. The
// indexed rows depend on the fixture's order: the first pre-tokenizer must be the Split with a
// Regex pattern.
TEST(Tokenizer, RefusesWhatItDoesNotSupport) {
  struct Case {
    const char* pointer;
    nlohmann::json value;
    const char* error;
  };
  const Case cases[] = {
      {"/model/type", "WordPiece", "model: unsupported type WordPiece"},
      {"/model/type", "Unigram", "model: unsupported type Unigram"},
      {"/model/dropout", 0.1, "model: dropout is not supported"},
      {"/model/continuing_subword_prefix", "##", "model: word prefixes and suffixes are not supported"},
      {"/model/merges/0", "h zz", "model: merge token not in vocab: h zz"},
      {"/model/merges/1", "ll", "model: merge without a space: ll"},
      {"/model/unk_token", "<unk>", "model: unk_token not in vocab"},
      {"/model/vocab/h", -1, "model vocab: token id out of range"},
      {"/normalizer", {{"type", "BertNormalizer"}}, "normalizer: unsupported type BertNormalizer"},
      {"/normalizer", {{"type", "Precompiled"}}, "normalizer: unsupported type Precompiled"},
      {"/pre_tokenizer", {{"type", "Metaspace"}}, "pre-tokenizer: unsupported type Metaspace"},
      {"/pre_tokenizer", {{"type", "BertPreTokenizer"}}, "pre-tokenizer: unsupported type BertPreTokenizer"},
      {"/pre_tokenizer/pretokenizers/0/pattern/Regex", "(unclosed", "pre-tokenizer pattern: missing closing parenthesis"},
      {"/pre_tokenizer/pretokenizers/0/behavior", "Sideways", "pre-tokenizer Split: unsupported behavior Sideways"},
      {"/decoder", {{"type", "Metaspace"}}, "decoder: unsupported type Metaspace"},
      {"/decoder", {{"type", "Sequence"}, {"decoders", {{{"type", "Fuse"}}, {{"type", "WordPiece"}}}}},
       "decoder: unsupported type WordPiece"},
      {"/decoder", nullptr, "decoder: a decoder is required"},
      {"/added_tokens/0/content", "", "added_tokens: content must be a non-empty string"},
  };
  for (const auto& [pointer, value, error] : cases) {
    auto json = fixture_json();
    // Indexing by pointer also creates a key the object lacks, so a row can add an option as well
    // as replace one.
    json[nlohmann::json::json_pointer(pointer)] = value;
    const auto loaded = Tokenizer::from_json(json.dump());
    ASSERT_FALSE(loaded.has_value()) << pointer;
    // Searched for rather than compared whole, so a message may carry more words around the
    // expected ones.
    EXPECT_NE(loaded.error().find(error), std::string::npos) << pointer << ": " << loaded.error();
  }
}

TEST(Tokenizer, ReportsUnreadableFiles) {
  const auto missing = Tokenizer::load(ZARVI_SOURCE_DIR "/tests/unit/reword/tokenizer/absent.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("absent.json: No such file or directory"), std::string::npos) << missing.error();

  // Empty and cut-off JSON as well as valid JSON of the wrong shape ("[]", "{}") must be refused;
  // the wording is left open.
  for (const char* text : {"", "{", "[]", "{\"model\": 1", "{}"}) {
    EXPECT_FALSE(Tokenizer::from_json(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zarvi::reword
