/*
 * Finds a tokenizer's added tokens in a text and cuts the text around them. from_json checks the
 * entries, sorts them longest first and indexes them by first byte; split walks the text from left
 * to right, asks match_at at each position it reaches, and emits plain stretches and tokens in
 * text order. The index stores positions in tokens_, so that vector must not be reordered once it
 * is built.
 */
#include "reword/tokenizer/added_tokens.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

#include "base/utf8.h"

namespace zarvi::reword {
namespace {

// A value that is not a boolean is treated like a missing key, so a mistyped flag raises no error.
bool flag(const nlohmann::json& token, const char* key, bool absent) {
  const auto it = token.find(key);
  return it != token.end() && it->is_boolean() ? it->get<bool>() : absent;
}

// Word characters for single_word: alphabetic or numeric in Unicode's sense, or '_'.
bool is_word_char(char32_t cp) {
  if (cp == '_') return true;
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Needs pos above 0, or start would wrap round. It steps back over UTF-8 continuation bytes to the
// lead byte, then decodes forwards.
char32_t code_point_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return base::decode_code_point(text, start).value;
}

}  // namespace

Result<AddedTokens> AddedTokens::from_json(const nlohmann::json& config) {
  AddedTokens added;
  if (config.is_null()) return added;
  if (!config.is_array()) return fail("added_tokens: expected a list");
  for (const auto& token : config) {
    if (!token.is_object()) return fail("added_tokens: expected objects");
    const auto id = token.find("id");
    const auto content = token.find("content");
    // The type test comes first because the reads after it need a number. An unsigned value of
    // 2^63 or more turns negative as int64 and is refused too.
    if (id == token.end() || !id->is_number_integer() || id->get<std::int64_t>() < 0 ||
        id->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return fail("added_tokens: id must be a non-negative 32-bit integer");
    }
    if (content == token.end() || !content->is_string() || content->get_ref<const std::string&>().empty()) {
      return fail("added_tokens: content must be a non-empty string");
    }
    const bool special = flag(token, "special", false);
    added.tokens_.push_back(AddedToken{.id = static_cast<std::uint32_t>(id->get<std::int64_t>()),
                                       .content = content->get<std::string>(),
                                       .special = special,
                                       .normalized = flag(token, "normalized", !special),
                                       .lstrip = flag(token, "lstrip", false),
                                       .rstrip = flag(token, "rstrip", false),
                                       .single_word = flag(token, "single_word", false)});
    added.table_.add(added.tokens_.back().content, added.tokens_.back().id);
  }
  // Longest first lets match_at return its first hit. The stable sort keeps file order among equal
  // lengths, so the earlier of two equal entries is tried first.
  std::stable_sort(added.tokens_.begin(), added.tokens_.end(),
                   [](const AddedToken& a, const AddedToken& b) { return a.content.size() > b.content.size(); });
  for (std::size_t i = 0; i < added.tokens_.size(); ++i) {
    // Reading byte 0 relies on the refusal of empty contents above. Positions are added in
    // ascending order, so each list is longest first as well.
    added.by_first_byte_[static_cast<unsigned char>(added.tokens_[i].content[0])].push_back(i);
  }
  return added;
}

bool AddedTokens::is_special(std::uint32_t id) const {
  return std::any_of(tokens_.begin(), tokens_.end(), [&](const AddedToken& t) { return t.id == id && t.special; });
}

const AddedToken* AddedTokens::match_at(std::string_view text, std::size_t pos, MatchOn on) const {
  // The caller keeps pos below text.size().
  for (const std::size_t index : by_first_byte_[static_cast<unsigned char>(text[pos])]) {
    const AddedToken& token = tokens_[index];
    if (token.normalized != (on == MatchOn::NormalizedText)) continue;
    // Near the end substr returns a shorter piece, which compares unequal instead of reading past
    // the text.
    if (text.substr(pos, token.content.size()) != token.content) continue;
    // A refusal here moves on to shorter candidates. A single_word "ab" is refused in "cab" and
    // "abc", but found in "c ab".
    if (token.single_word) {
      const std::size_t end = pos + token.content.size();
      if (pos > 0 && is_word_char(code_point_before(text, pos))) continue;
      if (end < text.size() && is_word_char(base::decode_code_point(text, end).value)) continue;
    }
    return &token;
  }
  return nullptr;
}

std::vector<Segment> AddedTokens::split(std::string_view text, MatchOn on) const {
  std::vector<Segment> segments;
  std::size_t plain_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const AddedToken* token = match_at(text, pos, on);
    if (token == nullptr) {
      // Moves on by a whole code point, so no match is tried inside a multi-byte character.
      pos += base::decode_code_point(text, pos).length;
      continue;
    }
    std::size_t start = pos;
    std::size_t end = pos + token->content.size();
    // Stops at plain_start, so white space already taken by the token before is not taken twice.
    if (token->lstrip) {
      while (start > plain_start) {
        // Finds the first byte of the character ending at start - 1. For a three-byte space at
        // bytes 2 to 4, start is 5, back reaches 2 and before is 2.
        const std::size_t before = start - 1 - [&] {
          std::size_t back = 0;
          while (start - 1 - back > plain_start && (static_cast<unsigned char>(text[start - 1 - back]) & 0xC0) == 0x80) ++back;
          return back;
        }();
        if (!base::is_unicode_white_space(base::decode_code_point(text, before).value)) break;
        start = before;
      }
    }
    if (token->rstrip) {
      while (end < text.size()) {
        const auto next = base::decode_code_point(text, end);
        if (!base::is_unicode_white_space(next.value)) break;
        end += next.length;
      }
    }
    // With both strips set, "a <m> b" gives "a", " <m> " with the id, and "b". Touching tokens
    // leave no empty segment between them.
    if (start > plain_start) segments.push_back({std::string(text.substr(plain_start, start - plain_start)), std::nullopt});
    segments.push_back({std::string(text.substr(start, end - start)), token->id});
    plain_start = end;
    pos = end;
  }
  if (plain_start < text.size()) segments.push_back({std::string(text.substr(plain_start)), std::nullopt});
  return segments;
}

}  // namespace zarvi::reword
