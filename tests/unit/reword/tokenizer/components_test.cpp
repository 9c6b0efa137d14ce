// The parts of a tokenizer.json where the format's own rules and the JavaScript reference part
// ways (so the comparison with the reference leaves these texts out), each part's options, and
// hostile files: nesting in every part and long file text in every message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reword/tokenizer/decoder.h"
#include "reword/tokenizer/normalizer.h"
#include "reword/tokenizer/pre_tokenizer.h"
#include "reword/tokenizer/tokenizer.h"

namespace zarvi::reword {
namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

std::string normalize(const json& config, const std::string& text) {
  const auto normalizer = Normalizer::from_json(config);
  EXPECT_TRUE(normalizer.has_value()) << normalizer.error();
  const auto out = normalizer->apply(text);
  EXPECT_TRUE(out.has_value()) << out.error();
  return out.value_or("<error>");
}

Words split(const json& config, const std::string& text) {
  const auto pre = PreTokenizer::from_json(config);
  EXPECT_TRUE(pre.has_value()) << pre.error();
  const auto words = pre->split(text);
  EXPECT_TRUE(words.has_value()) << words.error();
  return words.value_or(Words{"<error>"});
}

std::string decode(const json& config, const Words& tokens) {
  const auto decoder = Decoder::from_json(config);
  EXPECT_TRUE(decoder.has_value()) << decoder.error();
  const auto text = decoder->decode(tokens);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("<error>");
}

TEST(Normalizers, FollowTheFormatsRules) {
  const struct {
    json config;
    const char* text;
    const char* expected;
  } cases[] = {
      {{{"type", "NFD"}}, "\u00e9\u1e69", "e\u0301s\u0323\u0307"},
      {{{"type", "NFKC"}}, "\ufb01 \uff26\u2460 e\u0301", "fi F1 \u00e9"},
      {{{"type", "NFKD"}}, "\ufb01\u00e9\u2460", "fie\u03011"},
      // One character at a time: a final capital sigma is σ, not ς; İ gives i and a dot above.
      {{{"type", "Lowercase"}}, "\u039f\u0394\u039f\u03a3 \u0130 ABC\u00c9", "\u03bf\u03b4\u03bf\u03c3 i\u0307 abc\u00e9"},
      // White_Space at the ends, U+FEFF is none.
      {{{"type", "Strip"}, {"strip_left", true}, {"strip_right", true}}, "\u3000 a b\n\u0085", "a b"},
      {{{"type", "Strip"}, {"strip_left", false}, {"strip_right", true}}, " a ", " a"},
      {{{"type", "Strip"}, {"strip_left", true}, {"strip_right", false}}, " a ", "a "},
      {{{"type", "Strip"}}, "\ufeffa\ufeff", "\ufeffa\ufeff"},
      {{{"type", "Strip"}}, " \t ", ""},
      // The content is taken literally, "$&" included; a String pattern is no regex.
      {{{"type", "Replace"}, {"pattern", {{"String", "."}}}, {"content", "$&"}}, "a.b.c", "a$&b$&c"},
      {{{"type", "Replace"}, {"pattern", {{"Regex", "\\s+"}}}, {"content", "\u2581"}}, "a  b\tc", "a\u2581b\u2581c"},
      // Nothing is put in front of an empty text.
      {{{"type", "Prepend"}, {"prepend", "\u2581"}}, "a", "\u2581a"},
      {{{"type", "Prepend"}, {"prepend", "\u2581"}}, "", ""},
      // A Sequence runs in order: stripped first, so Prepend then sees an empty text.
      {{{"type", "Sequence"}, {"normalizers", {{{"type", "Strip"}}, {{"type", "Prepend"}, {"prepend", "_"}}}}}, "  ", ""},
      {{{"type", "Sequence"}, {"normalizers", {{{"type", "Prepend"}, {"prepend", " "}}, {{"type", "Strip"}}}}}, "x ", "x"},
  };
  for (const auto& [config, text, expected] : cases) EXPECT_EQ(normalize(config, text), expected) << config.dump();
}

TEST(PreTokenizers, FollowTheFormatsRules) {
  const json digits_one = {{"type", "Digits"}, {"individual_digits", true}};
  const json digits_runs = {{"type", "Digits"}, {"individual_digits", false}};
  const struct {
    json config;
    const char* text;
    Words words;
  } cases[] = {
      {digits_one, "in 2026!", {"in ", "2", "0", "2", "6", "!"}},
      // Every numeric character counts, not only 0-9.
      {digits_one, "x\u0663\u2460y", {"x", "\u0663", "\u2460", "y"}},
      {digits_runs, "a12b\u0663\u00bd4c", {"a", "12", "b", "\u0663\u00bd4", "c"}},
      {{{"type", "Digits"}}, "12", {"12"}},
      {{{"type", "Punctuation"}}, "Hi... \u00bfy\u2014z?", {"Hi", ".", ".", ".", " ", "\u00bf", "y", "\u2014", "z", "?"}},
      {{{"type", "Punctuation"}, {"behavior", "Contiguous"}}, "a...b", {"a", "...", "b"}},
      {{{"type", "Punctuation"}, {"behavior", "MergedWithPrevious"}}, "a, b.", {"a,", " b."}},
      {{{"type", "WhitespaceSplit"}}, " a\u3000b\ufeffc\n\u0085d ", {"a", "b\ufeffc", "d"}},
      // Unicode word characters: letters, marks, digits of any script, connectors.
      {{{"type", "Whitespace"}}, "caf\u00e9, na\u0308ive_x \u0663\u0664! \u65e5\u672c", {"caf\u00e9", ",", "na\u0308ive_x", "\u0663\u0664", "!", "\u65e5\u672c"}},
      {{{"type", "Whitespace"}}, "a--b  \U0001F600\U0001F600 c", {"a", "--", "b", "\U0001F600\U0001F600", "c"}},
      {json(), "a b 12", {"a b 12"}},
      // The rewording model's form: digits alone, then the byte-level split.
      {{{"type", "Sequence"},
        {"pretokenizers", {digits_one, {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", true}}}}},
       "$19.99 in 2026", {"$", "1", "9", ".", "9", "9", "\u0120in", "\u0120", "2", "0", "2", "6"}},
  };
  for (const auto& [config, text, words] : cases) EXPECT_EQ(split(config, text), words) << config.dump() << " " << text;
}

TEST(Decoders, FollowTheFormatsRules) {
  const json byte_fallback = {{"type", "ByteFallback"}};
  const struct {
    json config;
    Words tokens;
    const char* text;
  } cases[] = {
      {{{"type", "ByteLevel"}}, {"\u0120the", "\u0120", "2", "0"}, " the 20"},
      // A run of byte tokens that is no UTF-8 gives one U+FFFD per byte; a byte-order mark stays.
      {byte_fallback, {"a", "<0xE6>", "<0x97>", "<0xA5>", "b"}, "a\u65e5b"},
      {byte_fallback, {"<0xE6>", "<0x97>", "c", "<0xFF>"}, "\ufffd\ufffdc\ufffd"},
      {byte_fallback, {"<0xEF>", "<0xBB>", "<0xBF>", "x"}, "\ufeffx"},
      {byte_fallback, {"<0x4g>", "<0x41>", "<0x41"}, "<0x4g>A<0x41"},
      {{{"type", "Replace"}, {"pattern", {{"String", "\u2581"}}}, {"content", " "}}, {"\u2581a", "\u2581\u2581b"}, " a  b"},
      {{{"type", "Strip"}, {"content", " "}, {"start", 1}, {"stop", 0}}, {"  a ", " ", "b"}, " a b"},
      {{{"type", "Strip"}, {"content", "\u2581"}, {"start", 0}, {"stop", 2}}, {"a\u2581\u2581\u2581"}, "a\u2581"},
      {{{"type", "Fuse"}}, {"a", "b"}, "ab"},
      // Strip works token by token, so after a Fuse it strips the front of the whole text only.
      {{{"type", "Sequence"},
        {"decoders", {{{"type", "Replace"}, {"pattern", {{"String", "\u2581"}}}, {"content", " "}}, byte_fallback,
                      {{"type", "Fuse"}}, {{"type", "Strip"}, {"content", " "}, {"start", 1}, {"stop", 0}}}}},
       {"\u2581Hi", "\u2581", "<0xC3>", "<0xA9>"}, "Hi \u00e9"},
  };
  for (const auto& [config, tokens, text] : cases) EXPECT_EQ(decode(config, tokens), text) << config.dump();
}

TEST(Decoders, StripNeedsOneCharacter) {
  for (const json& content : {json(), json(""), json("ab"), json("\xff")}) {
    json config = {{"type", "Strip"}, {"start", 1}, {"stop", 1}};
    if (!content.is_null()) config["content"] = content;
    const auto refused = Decoder::from_json(config);
    ASSERT_FALSE(refused.has_value()) << config.dump();
    EXPECT_EQ(refused.error(), "decoder Strip: content must be one character");
  }
}

// A minimal loadable file with `part` set to `value`.
std::string file_with(const std::string& part, const json& value) {
  json file = {{"model", {{"type", "BPE"}, {"vocab", {{"a", 0}, {"b", 1}, {"ab", 2}}}, {"merges", {"a b"}}}},
               {"decoder", {{"type", "ByteLevel"}}}};
  file[part] = value;
  return file.dump();
}

// `depth` Sequences of `key` around one `leaf`, written as text (nlohmann would recurse to build it).
std::string nested(const char* key, int depth, const std::string& leaf) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += std::string(R"({"type":"Sequence",")") + key + R"(":[)";
  text += leaf;
  for (int i = 0; i < depth; ++i) text += "]}";
  return text;
}

TEST(TokenizerFile, RefusesDeepNestingInEveryPartWithoutRecursing) {
  const struct {
    const char* part;
    const char* key;
    const char* leaf;
  } parts[] = {{"normalizer", "normalizers", R"({"type":"NFC"})"},
               {"pre_tokenizer", "pretokenizers", R"({"type":"Digits"})"},
               {"decoder", "decoders", R"({"type":"Fuse"})"},
               {"post_processor", "processors", R"({"type":"ByteLevel"})"}};
  for (const auto& [part, key, leaf] : parts) {
    SCOPED_TRACE(part);
    const std::string base = file_with(part, nullptr);
    const auto with = [&](const std::string& value) {
      std::string file = base;
      const std::string null_field = std::string("\"") + part + "\":null";
      file.replace(file.find(null_field), null_field.size(), std::string("\"") + part + "\":" + value);
      return Tokenizer::from_json(file);
    };
    EXPECT_TRUE(with(nested(key, 16, leaf)).has_value());
    for (const int depth : {17, 200000}) {
      const auto refused = with(nested(key, depth, leaf));
      ASSERT_FALSE(refused.has_value());
      EXPECT_NE(refused.error().find("nested too deeply"), std::string::npos) << refused.error();
    }
    // Deep arrays and objects where a part or its type should be.
    for (const std::string& value : {std::string(200000, '[') + std::string(200000, ']'),
                                     R"({"type":)" + std::string(200000, '[') + std::string(200000, ']') + "}"}) {
      const auto refused = with(value);
      ASSERT_FALSE(refused.has_value());
      EXPECT_NE(refused.error().find("expected an object with a type"), std::string::npos) << refused.error();
    }
  }
}

TEST(TokenizerFile, QuotesAtMost64BytesOfTheFileInAnyMessage) {
  const std::string x_run(1000, 'x');
  const std::string long_type = "Unknown" + x_run;
  const json split = {{"type", "Split"}, {"pattern", {{"String", "-"}}}, {"behavior", long_type}};
  const std::string files[] = {
      file_with("normalizer", {{"type", long_type}}),
      file_with("pre_tokenizer", {{"type", "Sequence"}, {"pretokenizers", {{{"type", long_type}}}}}),
      file_with("pre_tokenizer", split),
      file_with("decoder", {{"type", long_type}}),
      file_with("model", {{"vocab", {{"a", 0}}}, {"merges", {x_run}}}),
      file_with("model", {{"vocab", {{"a", 0}}}, {"merges", {"a " + x_run}}}),
      R"({"model": )" + x_run,
      R"({"model": ")" + x_run + "\x01\"}",
      "{\"model\": 1, \"" + x_run + "\"}",
  };
  for (const std::string& file : files) {
    const auto refused = Tokenizer::from_json(file);
    ASSERT_FALSE(refused.has_value()) << file.substr(0, 80);
    EXPECT_EQ(refused.error().find(std::string(65, 'x')), std::string::npos) << refused.error();
    EXPECT_LT(refused.error().size(), 300u) << refused.error();
  }
  // Names that fit are named in full.
  const auto named = Tokenizer::from_json(file_with("decoder", {{"type", "WordPiece"}}));
  ASSERT_FALSE(named.has_value());
  EXPECT_EQ(named.error(), "decoder: unsupported type WordPiece");
}

TEST(TokenizerFile, ReadsThePostProcessorWithoutApplyingIt) {
  const json template_processing = {{"type", "TemplateProcessing"},
                                    {"single", {{{"SpecialToken", {{"id", "b"}, {"type_id", 0}}}}}}};
  for (const json& post : {json(), template_processing, json{{"type", "Sequence"}, {"processors", {template_processing}}}}) {
    const auto tokenizer = Tokenizer::from_json(file_with("post_processor", post));
    ASSERT_TRUE(tokenizer.has_value()) << tokenizer.error();
    EXPECT_EQ(tokenizer->encode("ab"), (std::vector<std::uint32_t>{2}));
  }
  EXPECT_FALSE(Tokenizer::from_json(file_with("post_processor", "ByteLevel")).has_value());
  EXPECT_FALSE(Tokenizer::from_json(file_with("post_processor", {{"type", "Sequence"}})).has_value());
}

}  // namespace
}  // namespace zarvi::reword
