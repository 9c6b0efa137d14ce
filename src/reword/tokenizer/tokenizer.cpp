/*
 * Loads a tokenizer.json into five parts and runs text through them. Encoding cuts out added
 * tokens, normalizes what lies between, cuts out the added tokens that match normalized text,
 * splits the rest into words and hands each word to the model. Decoding looks up the text of each
 * id and passes the whole list to the decoder. The first step that fails ends the call with its
 * error, so no partial result is returned.
 */
#include "reword/tokenizer/tokenizer.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "base/file_read.h"
#include "base/utf8.h"
#include "reword/tokenizer/added_tokens.h"
#include "reword/tokenizer/bpe_model.h"
#include "reword/tokenizer/component_json.h"
#include "reword/tokenizer/decoder.h"
#include "reword/tokenizer/normalizer.h"
#include "reword/tokenizer/pre_tokenizer.h"

namespace zarvi::reword {

// Defined here so that the header need not include the parts; this is also why the destructor and
// the moves are defaulted in this file, where the type is complete.
struct Tokenizer::Parts {
  AddedTokens added;
  Normalizer normalizer;
  PreTokenizer pre_tokenizer;
  BpeModel model;
  Decoder decoder;
};

namespace {

// Lives as long as the program, so field can return a reference to it.
const nlohmann::json kNull;

// Makes a missing key and an explicit null look the same to the part readers. The result refers
// into object, which must outlive it.
const nlohmann::json& field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

// The post-processor adds special tokens around an encoding, which encoding without special
// tokens never asks for: it is only checked to be a part at all, within the nesting limit.
Result<void> check_post_processor(const nlohmann::json& config, int depth) {
  if (config.is_null()) return {};
  const std::string_view type = ZARVI_TRY(component_type(config, "post-processor", depth));
  if (type != "Sequence") return {};
  const nlohmann::json& parts = *ZARVI_TRY(sequence_parts(config, "post-processor", "processors"));
  // Each level adds one to depth: a part inside a Sequence inside a Sequence is checked at depth
  // 2.
  for (const auto& inner : parts) ZARVI_TRY(check_post_processor(inner, depth + 1));
  return {};
}

// The parser's message, with the text it quotes from the file cut short.
std::string parse_message(const std::string& what) {
  static constexpr std::string_view kLastRead = "; last read: '";
  const auto at = what.find(kLastRead);
  if (at == std::string::npos) return quote_file_text(what);
  const std::size_t quoted = at + kLastRead.size();
  // Leaves out the closing quote, which is put back after the shortening. The size test keeps the
  // opening quote from being taken for the closing one when nothing follows it.
  const std::size_t end = what.size() > quoted && what.back() == '\'' ? what.size() - 1 : what.size();
  return base::utf8_lossy(what.substr(0, quoted)) + quote_file_text(std::string_view(what).substr(quoted, end - quoted)) +
         "'";
}

}  // namespace

Tokenizer::Tokenizer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// A moved-from Tokenizer holds no parts: it may only be assigned to or destroyed.
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

Result<Tokenizer> Tokenizer::load(const std::filesystem::path& file) {
  // A FIFO or a device in the model folder is refused at once instead of holding the load.
  auto text = base::read_whole_file(file.native());
  if (text) return from_json(*text);
  switch (text.error().kind) {
    case base::FileReadError::Kind::NotRegular:
      return fail(base::not_regular_file_text(file.string()));
    case base::FileReadError::Kind::Read:
      return fail(file.string() + ": read failed");
    default:
      return fail(file.string() + ": " + std::strerror(text.error().error));
  }
}

Result<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  nlohmann::json config;
  try {
    // The parser reports bad JSON by throwing; the exception is turned into a Result here.
    config = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& e) {
    return fail(parse_message(e.what()));
  }
  if (!config.is_object()) return fail("tokenizer.json: expected an object");
  if (!config.contains("model")) return fail("tokenizer.json: missing model");
  // Only model must be present; the other fields may be absent and are then read as null. When
  // several parts are bad, this order decides which error is reported.
  auto decoder = ZARVI_TRY(Decoder::from_json(field(config, "decoder")));
  ZARVI_TRY(check_post_processor(field(config, "post_processor"), 0));
  auto added = ZARVI_TRY(AddedTokens::from_json(field(config, "added_tokens")));
  auto normalizer = ZARVI_TRY(Normalizer::from_json(field(config, "normalizer")));
  auto pre_tokenizer = ZARVI_TRY(PreTokenizer::from_json(field(config, "pre_tokenizer")));
  auto model = ZARVI_TRY(BpeModel::from_json(config["model"]));
  return Tokenizer(std::make_unique<Parts>(Parts{.added = std::move(added),
                                                 .normalizer = std::move(normalizer),
                                                 .pre_tokenizer = std::move(pre_tokenizer),
                                                 .model = std::move(model),
                                                 .decoder = std::move(decoder)}));
}

Result<std::vector<std::uint32_t>> Tokenizer::encode(std::string_view text) const {
  const std::string valid = base::utf8_lossy(text);
  std::vector<std::uint32_t> ids;
  // Raw-text tokens are taken out before normalizing, so the normalizer cannot change their
  // spelling. If <x> is such a token, "a<x>b" gives the segment "a", the id of <x> and the segment
  // "b", and only "a" and "b" go on.
  for (const Segment& raw : parts_->added.split(valid, MatchOn::RawText)) {
    if (raw.id) {
      ids.push_back(*raw.id);
      continue;
    }
    const std::string normalized = ZARVI_TRY(parts_->normalizer.apply(raw.text));
    for (Segment& segment : parts_->added.split(normalized, MatchOn::NormalizedText)) {
      if (segment.id) {
        ids.push_back(*segment.id);
        continue;
      }
      // The segment's text is not needed again, so it is moved; that is why the loop takes
      // segments by non-const reference.
      const std::vector<std::string> words = ZARVI_TRY(parts_->pre_tokenizer.split(std::move(segment.text)));
      for (const std::string& word : words) {
        // Appends to the same list as the added tokens, which keeps the ids in text order.
        ZARVI_TRY(parts_->model.encode_word(word, ids));
      }
    }
  }
  return ids;
}

Result<std::string> Tokenizer::decode(std::span<const std::uint32_t> ids, SpecialTokens special) const {
  std::vector<std::string> tokens;
  tokens.reserve(ids.size());
  for (const std::uint32_t id : ids) {
    // Added tokens are looked up before the vocabulary, as in token_to_id, so an id known to both
    // gives the added text. Skip drops only the special ones; other added tokens stay in the
    // output.
    const std::string* token = parts_->added.table().text(id);
    if (token != nullptr && special == SpecialTokens::Skip && parts_->added.is_special(id)) continue;
    if (token == nullptr) token = parts_->model.vocab().text(id);
    if (token == nullptr) continue;
    tokens.push_back(*token);
  }
  // The decoder gets all tokens in one call, since a character's bytes may be spread over several
  // tokens.
  return parts_->decoder.decode(std::move(tokens));
}

std::optional<std::uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  // An added token hides a vocabulary entry with the same text; a text in neither gives nullopt.
  if (const auto id = parts_->added.table().id(token)) return id;
  return parts_->model.vocab().id(token);
}

}  // namespace zarvi::reword
