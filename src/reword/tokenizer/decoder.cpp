/*
 * Builds a flat list of decoding steps from JSON and runs it over a list of token texts. Each step
 * takes the whole list left by the one before and may change its length: ByteLevel and Fuse leave
 * a single string, and ByteFallback joins or splits byte tokens. Whatever remains is concatenated
 * at the end and made valid UTF-8.
 */
#include "reword/tokenizer/decoder.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

#include "base/hex.h"
#include "base/utf8.h"
#include "reword/tokenizer/byte_level.h"
#include "reword/tokenizer/component_json.h"

namespace zarvi::reword {
namespace {

constexpr std::string_view kWhat = "decoder";

// A token spelled in the byte-level alphabet gives its bytes; any other token gives its own text.
void append_token_bytes(std::string& out, std::string_view token) {
  // Held back until the whole token is read, since one character outside the alphabet means the
  // token is appended as it stands, with none of it converted. "Ġhi" gives " hi", as Ġ is U+0120.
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

// The byte of a "<0xAB>" token.
std::optional<char> fallback_byte(std::string_view token) {
  // The fixed length of six leaves exactly two places for hex digits: "<0xAB>" gives 10 * 16 + 11
  // = 171.
  if (token.size() != 6 || !token.starts_with("<0x") || token[5] != '>') return std::nullopt;
  const int high = base::hex_digit_value(token[3]);
  const int low = base::hex_digit_value(token[4]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<char>(high * 16 + low);
}

// A run of byte tokens: its text when the bytes are UTF-8, otherwise one U+FFFD per byte.
void flush_bytes(std::string& bytes, std::vector<std::string>& out) {
  if (bytes.empty()) return;
  // The run is judged as a whole: E2 82 AC becomes one "€", but E2 82 alone becomes two
  // replacement characters.
  if (base::is_valid_utf8(bytes)) {
    out.push_back(bytes);
  } else {
    for (std::size_t i = 0; i < bytes.size(); ++i) out.emplace_back("\xEF\xBF\xBD");
  }
  bytes.clear();
}

Result<std::size_t> count_field(const nlohmann::json& config, const char* key) {
  const auto it = config.find(key);
  // A missing or null count means nothing is stripped on that side.
  if (it == config.end() || it->is_null()) return 0;
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    return fail(std::string("decoder Strip: ") + key + " must be a count");
  }
  // Larger counts are capped at the 32-bit maximum instead of being refused.
  return static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::uint32_t>::max()));
}

std::vector<std::string> strip_token(const std::vector<std::string>& tokens, char32_t content, std::size_t start,
                                     std::size_t stop) {
  std::vector<std::string> out;
  out.reserve(tokens.size());
  for (const std::string& token : tokens) {
    // Recorded first because the end of the token is stripped backwards by character, and
    // characters differ in byte length.
    std::vector<std::pair<std::size_t, std::size_t>> chars;  // byte offset and length of each character
    for (std::size_t pos = 0; pos < token.size();) {
      const auto cp = base::decode_code_point(token, pos);
      chars.emplace_back(pos, cp.length);
      pos += cp.length;
    }
    const auto is_content = [&](std::size_t index) {
      return base::decode_code_point(token, chars[index].first).value == content;
    };
    std::size_t first = 0;
    while (first < start && first < chars.size() && is_content(first)) ++first;
    std::size_t last = chars.size();
    // Stops at first, so the two ends never overlap: with content "a", start 1 and stop 5, "aa"
    // loses one character at the front and one at the back.
    for (std::size_t cut = 0; cut < stop && last > first && is_content(last - 1); ++cut) --last;
    // A token stripped to nothing stays as an empty string, so the list keeps its length.
    if (first >= last) {
      out.emplace_back();
    } else {
      const std::size_t begin = chars[first].first;
      const std::size_t end = chars[last - 1].first + chars[last - 1].second;
      out.push_back(token.substr(begin, end - begin));
    }
  }
  return out;
}

}  // namespace

Result<void> Decoder::add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth) {
  // Only a null at the top gets this message; a null inside a Sequence is refused by
  // component_type as no object.
  if (config.is_null() && depth == 0) return fail("decoder: a decoder is required");
  const std::string_view type = ZARVI_TRY(component_type(config, kWhat, depth));
  if (type == "ByteLevel") {
    steps.emplace_back(ByteLevel{});
  } else if (type == "Replace") {
    steps.emplace_back(ZARVI_TRY(RegexReplace::from_json(config, "decoder Replace")));
  } else if (type == "Strip") {
    const std::string content = string_field(config, "content", "");
    if (content.empty()) return fail("decoder Strip: content must be one character");
    const auto first = base::decode_code_point(content, 0);
    // The length test rejects a second character, the UTF-8 test a single broken byte that would
    // also decode with length 1.
    if (first.length != content.size() || !base::is_valid_utf8(content)) {
      return fail("decoder Strip: content must be one character");
    }
    const std::size_t start = ZARVI_TRY(count_field(config, "start"));
    const std::size_t stop = ZARVI_TRY(count_field(config, "stop"));
    steps.emplace_back(Strip{.content = first.value, .start = start, .stop = stop});
  } else if (type == "Fuse") {
    steps.emplace_back(Fuse{});
  } else if (type == "ByteFallback") {
    steps.emplace_back(ByteFallback{});
  } else if (type == "Sequence") {
    const nlohmann::json& parts = *ZARVI_TRY(sequence_parts(config, kWhat, "decoders"));
    // Inner steps are appended to the same list, so nested Sequences become flat and keep the
    // file's order.
    for (const auto& inner : parts) ZARVI_TRY(add_steps(inner, steps, depth + 1));
  } else {
    return fail(unsupported_type(kWhat, type));
  }
  return {};
}

Result<Decoder> Decoder::from_json(const nlohmann::json& config) {
  std::vector<Step> steps;
  ZARVI_TRY(add_steps(config, steps, 0));
  return Decoder(std::move(steps));
}

Result<std::string> Decoder::decode(std::vector<std::string> tokens) const {
  for (const Step& step : steps_) {
    if (std::holds_alternative<ByteLevel>(step)) {
      std::string bytes;
      // Bytes of all tokens are joined before the UTF-8 conversion, because one character may be
      // spread over several tokens; converting each token alone would damage it.
      for (const std::string& token : tokens) append_token_bytes(bytes, token);
      tokens.assign(1, base::utf8_lossy(bytes));
    } else if (const auto* replace = std::get_if<RegexReplace>(&step)) {
      for (std::string& token : tokens) token = ZARVI_TRY(replace->apply(token));
    } else if (const auto* strip = std::get_if<Strip>(&step)) {
      tokens = strip_token(tokens, strip->content, strip->start, strip->stop);
    } else if (std::holds_alternative<Fuse>(step)) {
      std::string joined;
      for (const std::string& token : tokens) joined += token;
      tokens.assign(1, std::move(joined));
    } else {
      std::vector<std::string> out;
      std::string bytes;
      for (std::string& token : tokens) {
        if (const auto byte = fallback_byte(token)) {
          bytes += *byte;
          continue;
        }
        flush_bytes(bytes, out);
        out.push_back(std::move(token));
      }
      // Writes the run that ends the list, which no ordinary token follows to flush it.
      flush_bytes(bytes, out);
      tokens = std::move(out);
    }
  }
  std::string text;
  for (const std::string& token : tokens) text += token;
  return base::utf8_lossy(text);
}

}  // namespace zarvi::reword
