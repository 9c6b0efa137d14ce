// Fuzzes the tokenizer.json reader and the tokenizer. The first byte picks what the rest is:
// even, a tokenizer.json to load (and, when it loads, to encode and decode a few texts with);
// odd, a text for a small byte-level tokenizer with chat markers and NFC. Whatever the bytes,
// loading ends with a tokenizer or an error, and a text free of markers comes back from its ids
// as its NFC form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "reword/tokenizer/normalizer.h"
#include "reword/tokenizer/tokenizer.h"

namespace {

using zarvi::reword::SpecialTokens;
using zarvi::reword::Tokenizer;

// The 256 byte-level characters (GPT-2's table) and a few merges; the ids are arbitrary.
std::string small_tokenizer_json() {
  std::string vocab;
  std::uint32_t id = 3;
  const auto add = [&](std::string_view token) {
    if (!vocab.empty()) vocab += ',';
    vocab += '"';
    for (const char c : token) {
      if (c == '"' || c == '\\') vocab += '\\';
      vocab += c;
    }
    vocab += "\":" + std::to_string(id++);
  };
  unsigned next = 256;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool own = (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xAC) || (byte >= 0xAE);
    const char32_t cp = own ? byte : next++;
    std::string utf8;
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    add(utf8);
  }
  for (const std::string_view merged : {"he", "ll", "hell", "hello", "\xC4\xA0\xC4\xA0", "in"}) add(merged);
  return R"({"added_tokens":[)"
         R"({"id":0,"content":"<|endoftext|>","special":true,"normalized":false},)"
         R"({"id":1,"content":"<|im_start|>","special":true,"normalized":false},)"
         R"({"id":2,"content":"<|im_end|>","special":true,"normalized":false}],)"
         R"("normalizer":{"type":"NFC"},)"
         R"("pre_tokenizer":{"type":"Sequence","pretokenizers":[)"
         R"({"type":"Split","pattern":{"Regex":"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|\\p{N}| ?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+"},"behavior":"Isolated","invert":false},)"
         R"({"type":"ByteLevel","add_prefix_space":false,"use_regex":false}]},)"
         R"("decoder":{"type":"ByteLevel"},)"
         R"("model":{"type":"BPE","vocab":{)" + vocab +
         R"(},"merges":["h e","l l","he ll","hell o","Ġ Ġ",["i","n"]]}})";
}

const Tokenizer& small_tokenizer() {
  static const Tokenizer tokenizer = [] {
    auto loaded = Tokenizer::from_json(small_tokenizer_json());
    ZARVI_FUZZ_CHECK(loaded.has_value());
    return std::move(loaded).value();
  }();
  return tokenizer;
}

void check_text(std::string_view text) {
  const auto ids = small_tokenizer().encode(text);
  ZARVI_FUZZ_CHECK(ids.has_value());
  const auto kept = small_tokenizer().decode(*ids, SpecialTokens::Keep);
  const auto skipped = small_tokenizer().decode(*ids, SpecialTokens::Skip);
  ZARVI_FUZZ_CHECK(kept.has_value() && skipped.has_value());
  ZARVI_FUZZ_CHECK(zarvi::base::is_valid_utf8(*kept) && zarvi::base::is_valid_utf8(*skipped));
  // Markers are found before normalization, so only a text without them has one NFC form to compare.
  if (text.find('<') == std::string_view::npos) {
    const auto expected = zarvi::reword::nfc(zarvi::base::utf8_lossy(text));
    ZARVI_FUZZ_CHECK(expected.has_value());
    ZARVI_FUZZ_CHECK(*kept == *expected);
    ZARVI_FUZZ_CHECK(*skipped == *expected);
  }
}

void check_file(std::string_view json) {
  const auto tokenizer = Tokenizer::from_json(json);
  if (!tokenizer) return;
  constexpr std::array<std::string_view, 4> kTexts = {"", "Hello  world's 42!", "<|im_start|>user\ncaf\u00e9<|im_end|>",
                                                      "\xff\xfe \xe6\x97\xa5\xf0\x9f\x98\x80"};
  for (const std::string_view text : kTexts) {
    const auto ids = tokenizer->encode(text);
    if (!ids) continue;
    const auto decoded = tokenizer->decode(*ids, SpecialTokens::Skip);
    ZARVI_FUZZ_CHECK(decoded.has_value() && zarvi::base::is_valid_utf8(*decoded));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    check_file(rest);
  } else {
    check_text(rest);
  }
  return 0;
}
