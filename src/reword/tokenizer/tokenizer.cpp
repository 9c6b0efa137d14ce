#include "reword/tokenizer/tokenizer.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "reword/tokenizer/added_tokens.h"
#include "reword/tokenizer/bpe_model.h"
#include "reword/tokenizer/byte_level.h"
#include "reword/tokenizer/normalizer.h"
#include "reword/tokenizer/pre_tokenizer.h"

namespace zarvi::reword {

struct Tokenizer::Parts {
  AddedTokens added;
  Normalizer normalizer;
  PreTokenizer pre_tokenizer;
  BpeModel model;
};

namespace {

const nlohmann::json kNull;

const nlohmann::json& field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

Result<void> check_decoder(const nlohmann::json& decoder) {
  if (decoder.is_object() && decoder.contains("type") && decoder["type"] == "ByteLevel") return {};
  if (decoder.is_null()) return fail("decoder: a ByteLevel decoder is required");
  return fail("decoder: unsupported " + decoder.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A token spelled in the byte-level alphabet gives its bytes; any other token gives its own text.
void append_token_bytes(std::string& out, std::string_view token) {
  std::string bytes;
  for (std::size_t pos = 0; pos < token.size();) {
    const auto cp = base::decode_code_point(token, pos);
    const auto byte = byte_level_byte(cp.value);
    if (!byte) {
      out += token;
      return;
    }
    bytes += static_cast<char>(*byte);
    pos += cp.length;
  }
  out += bytes;
}

}  // namespace

Tokenizer::Tokenizer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

Result<Tokenizer> Tokenizer::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail(file.string() + ": read failed");
  return from_json(std::move(text).str());
}

Result<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  nlohmann::json config;
  try {
    config = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!config.is_object()) return fail("tokenizer.json: expected an object");
  if (!config.contains("model")) return fail("tokenizer.json: missing model");
  ZARVI_TRY(check_decoder(field(config, "decoder")));
  auto added = ZARVI_TRY(AddedTokens::from_json(field(config, "added_tokens")));
  auto normalizer = ZARVI_TRY(Normalizer::from_json(field(config, "normalizer")));
  auto pre_tokenizer = ZARVI_TRY(PreTokenizer::from_json(field(config, "pre_tokenizer")));
  auto model = ZARVI_TRY(BpeModel::from_json(config["model"]));
  return Tokenizer(std::make_unique<Parts>(Parts{.added = std::move(added),
                                                 .normalizer = std::move(normalizer),
                                                 .pre_tokenizer = std::move(pre_tokenizer),
                                                 .model = std::move(model)}));
}

Result<std::vector<std::uint32_t>> Tokenizer::encode(std::string_view text) const {
  const std::string valid = base::utf8_lossy(text);
  std::vector<std::uint32_t> ids;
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
      const std::vector<std::string> words = ZARVI_TRY(parts_->pre_tokenizer.split(std::move(segment.text)));
      for (const std::string& word : words) {
        ZARVI_TRY(parts_->model.encode_word(word, ids));
      }
    }
  }
  return ids;
}

Result<std::string> Tokenizer::decode(std::span<const std::uint32_t> ids, SpecialTokens special) const {
  std::string bytes;
  for (const std::uint32_t id : ids) {
    const std::string* token = parts_->added.table().text(id);
    if (token != nullptr && special == SpecialTokens::Skip && parts_->added.is_special(id)) continue;
    if (token == nullptr) token = parts_->model.vocab().text(id);
    if (token == nullptr) continue;
    append_token_bytes(bytes, *token);
  }
  return base::utf8_lossy(bytes);
}

std::optional<std::uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  if (const auto id = parts_->added.table().id(token)) return id;
  return parts_->model.vocab().id(token);
}

}  // namespace zarvi::reword
