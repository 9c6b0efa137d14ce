/*
 * Cuts a text into words through a flat list of steps, each applied to every word that the step
 * before produced. A step finds matching ranges by regex or character class, turns them and the
 * gaps between them into pieces, and lets a split behaviour drop, keep or join those pieces.
 * ByteLevel steps also respell their words in the byte-level alphabet, so later steps see that
 * spelling and not the original text.
 */
#include "reword/tokenizer/pre_tokenizer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "reword/tokenizer/byte_level.h"
#include "reword/tokenizer/component_json.h"
#include "reword/tokenizer/unicode_text.h"

namespace zarvi::reword {
namespace {

constexpr std::string_view kWhat = "pre-tokenizer";

// The pattern that ByteLevel's use_regex stands for (GPT-2's word split).
constexpr std::string_view kGpt2Pattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

// The format's word characters (Alphabetic, marks, decimal digits, connector punctuation, the
// joiners) and white space (White_Space), spelled out: PCRE2's \w and \s mean less.
constexpr std::string_view kWhitespacePattern =
    R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D}]+|[^\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\x{200C}\x{200D}\p{White_Space}]+)";

Result<SplitBehavior> behavior_from(const nlohmann::json& value) {
  if (!value.is_string()) return fail("pre-tokenizer Split: behavior must be a string");
  const auto& name = value.get_ref<const std::string&>();
  if (name == "Removed") return SplitBehavior::Removed;
  if (name == "Isolated") return SplitBehavior::Isolated;
  if (name == "MergedWithPrevious") return SplitBehavior::MergedWithPrevious;
  if (name == "MergedWithNext") return SplitBehavior::MergedWithNext;
  if (name == "Contiguous") return SplitBehavior::Contiguous;
  return fail("pre-tokenizer Split: unsupported behavior " + quote_file_text(name));
}


// The text is a view into the word being split, and is_match already takes invert into account.
struct Piece {
  std::string_view text;
  bool is_match;
};

// Applies a split behaviour to the pieces of one word (matches and the text between them). A match
// merges with its neighbour only when that neighbour is no match itself.
std::vector<std::string> combine(const std::vector<Piece>& pieces, SplitBehavior behavior) {
  std::vector<std::string> out;
  bool previous_match = false;
  const auto merge_or_push = [&](const Piece& piece, bool merge) {
    if (merge && !out.empty()) {
      out.back() += piece.text;
    } else {
      out.emplace_back(piece.text);
    }
  };
  // For "a--b" with each "-" as a match, Removed gives a, b; Isolated gives a, -, -, b;
  // MergedWithPrevious gives "a-", "-", "b"; MergedWithNext gives "a", "-", "-b"; and Contiguous
  // gives "a", "--", "b".
  switch (behavior) {
    case SplitBehavior::Removed:
      for (const Piece& piece : pieces) {
        if (!piece.is_match) out.emplace_back(piece.text);
      }
      break;
    case SplitBehavior::Isolated:
      for (const Piece& piece : pieces) out.emplace_back(piece.text);
      break;
    case SplitBehavior::MergedWithPrevious:
      for (const Piece& piece : pieces) {
        // The second of two adjacent matches starts a word of its own, because the piece before it
        // is a match.
        merge_or_push(piece, piece.is_match && !previous_match);
        previous_match = piece.is_match;
      }
      break;
    case SplitBehavior::MergedWithNext:
      // Walks backwards so that the following piece is already in out when a match is put in front
      // of it; the result is then reversed into text order.
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (it->is_match && !previous_match && !out.empty()) {
          out.back().insert(0, it->text);
        } else {
          out.emplace_back(it->text);
        }
        previous_match = it->is_match;
      }
      std::reverse(out.begin(), out.end());
      break;
    case SplitBehavior::Contiguous:
      for (const Piece& piece : pieces) {
        // Joins neighbours of the same kind. The first piece is pushed whatever its kind, since
        // out is still empty.
        merge_or_push(piece, piece.is_match == previous_match);
        previous_match = piece.is_match;
      }
      break;
  }
  return out;
}

}  // namespace

Result<void> PreTokenizer::add_steps(const nlohmann::json& config, std::vector<Step>& steps, int depth) {
  // Null adds no step, at the top or inside a Sequence.
  if (config.is_null()) return {};
  const std::string_view type = ZARVI_TRY(component_type(config, kWhat, depth));
  if (type == "Sequence") {
    const nlohmann::json& parts = *ZARVI_TRY(sequence_parts(config, kWhat, "pretokenizers"));
    // Inner steps go into the same list, in the file's order, so split has no nesting to handle.
    for (const auto& inner : parts) ZARVI_TRY(add_steps(inner, steps, depth + 1));
    return {};
  }
  if (type == "ByteLevel") {
    steps.emplace_back(ByteLevel{.add_prefix_space = bool_field(config, "add_prefix_space", true),
                                 .use_regex = bool_field(config, "use_regex", true)});
    return {};
  }
  if (type == "Split") {
    const auto pattern = config.find("pattern");
    if (pattern == config.end() || !pattern->is_object()) return fail("pre-tokenizer Split: pattern must be an object");
    const auto behavior = config.find("behavior");
    // Split has no default behaviour, unlike Punctuation below.
    if (behavior == config.end()) return fail("pre-tokenizer Split: missing behavior");
    // Each value on its own: an early return in the middle of an initializer skips destructors.
    const SplitBehavior split_behavior = ZARVI_TRY(behavior_from(*behavior));
    SplitRegex regex = ZARVI_TRY(SplitRegex::from_pattern(*pattern, "pre-tokenizer Split"));
    steps.emplace_back(Split{.matcher = std::move(regex), .behavior = split_behavior,
                             .invert = bool_field(config, "invert", false)});
    return {};
  }
  if (type == "Digits") {
    // Matches are single characters, so the behaviour decides about runs: "a12" gives a, 1, 2 when
    // individual and a, 12 otherwise.
    const bool individual = bool_field(config, "individual_digits", false);
    steps.emplace_back(Split{.matcher = CharClass::Numeric,
                             .behavior = individual ? SplitBehavior::Isolated : SplitBehavior::Contiguous,
                             .invert = false});
    return {};
  }
  if (type == "Punctuation") {
    const auto behavior = config.find("behavior");
    // Only an absent behavior means Isolated; a null one is refused as no string.
    const SplitBehavior split_behavior =
        behavior == config.end() ? SplitBehavior::Isolated : ZARVI_TRY(behavior_from(*behavior));
    steps.emplace_back(Split{.matcher = CharClass::Punctuation, .behavior = split_behavior, .invert = false});
    return {};
  }
  if (type == "WhitespaceSplit") {
    steps.emplace_back(Split{.matcher = CharClass::WhiteSpace, .behavior = SplitBehavior::Removed, .invert = false});
    return {};
  }
  if (type == "Whitespace") {
    // The words and the runs of other non-space characters are kept; the white space between goes.
    SplitRegex regex = ZARVI_TRY(SplitRegex::compile(kWhitespacePattern));
    // The pattern describes what to keep, so invert marks the gaps as the matches to remove. "Hi,
    // you" matches "Hi", "," and "you", and only the space is dropped.
    steps.emplace_back(Split{.matcher = std::move(regex), .behavior = SplitBehavior::Removed, .invert = true});
    return {};
  }
  return fail(unsupported_type(kWhat, type));
}

// Gives one begin and end byte offset per character, in text order, and does not join runs; any
// joining is left to the split behaviour.
std::vector<std::pair<std::size_t, std::size_t>> PreTokenizer::class_matches(std::string_view word, CharClass char_class) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t pos = 0; pos < word.size();) {
    const auto cp = base::decode_code_point(word, pos);
    const bool in_class = char_class == CharClass::Numeric       ? is_numeric(cp.value)
                          : char_class == CharClass::Punctuation ? is_punctuation(cp.value)
                                                                 : base::is_unicode_white_space(cp.value);
    if (in_class) found.emplace_back(pos, pos + cp.length);
    pos += cp.length;
  }
  return found;
}

Result<PreTokenizer> PreTokenizer::from_json(const nlohmann::json& config) {
  std::vector<Step> steps;
  ZARVI_TRY(add_steps(config, steps, 0));
  // Compiled once here, whether or not a ByteLevel step uses it, so that split can share it
  // between steps and calls.
  SplitRegex gpt2_pattern = ZARVI_TRY(SplitRegex::compile(kGpt2Pattern));
  return PreTokenizer(std::move(steps), std::move(gpt2_pattern));
}

Result<std::vector<std::string>> PreTokenizer::split(std::string text) const {
  std::vector<std::string> words;
  // Starts with the whole text as one word, which is also the result when there are no steps.
  words.push_back(std::move(text));
  for (const Step& step : steps_) {
    std::vector<std::string> next;
    for (std::string& word : words) {
      // At most one of the two pointers is set. Both stay null for a ByteLevel step without
      // use_regex, which keeps the word whole.
      const SplitRegex* regex = nullptr;
      const CharClass* char_class = nullptr;
      SplitBehavior behavior = SplitBehavior::Isolated;
      bool invert = false;
      if (const auto* split = std::get_if<Split>(&step)) {
        regex = std::get_if<SplitRegex>(&split->matcher);
        char_class = std::get_if<CharClass>(&split->matcher);
        behavior = split->behavior;
        invert = split->invert;
      } else {
        const auto& byte_level = std::get<ByteLevel>(step);
        // Applies to each word that reaches the step, not just the first. It must come before the
        // matching, as the inserted space moves all offsets and can reallocate the string.
        if (byte_level.add_prefix_space && !word.starts_with(' ')) word.insert(word.begin(), ' ');
        // Uses the defaults above, so each match becomes a word. In "a  b" the pattern leaves the
        // last space to the next word: "a", " ", " b".
        if (byte_level.use_regex) regex = &gpt2_pattern_;
      }
      std::vector<std::string> parts;
      if (regex != nullptr || char_class != nullptr) {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        if (regex != nullptr) {
          found = ZARVI_TRY(regex->matches(word));
        } else {
          found = class_matches(word, *char_class);
        }
        std::vector<Piece> pieces;
        // The pieces point into word, so it must not be changed or moved until combine has copied
        // them.
        const std::string_view view(word);
        std::size_t at = 0;
        // Relies on ranges in ascending order that do not overlap. For "a b" with the match [1, 2)
        // the pieces are "a", " " and "b"; invert swaps which of them count as matches.
        for (const auto& [begin, end] : found) {
          if (begin > at) pieces.push_back({view.substr(at, begin - at), invert});
          pieces.push_back({view.substr(begin, end - begin), !invert});
          at = end;
        }
        // The text after the last match, or the whole word when nothing matched.
        if (at < view.size()) pieces.push_back({view.substr(at), invert});
        parts = combine(pieces, behavior);
      } else {
        parts.push_back(std::move(word));
      }
      for (std::string& part : parts) {
        // Drops empty parts, such as those from a match of length zero, so no step passes on an
        // empty word.
        if (part.empty()) continue;
        // Encoding comes after the split because the pattern has to see real spaces and letters: "
        // you" is matched first and then spelled "Ġyou".
        next.push_back(std::holds_alternative<ByteLevel>(step) ? byte_level_encode(part) : std::move(part));
      }
    }
    words = std::move(next);
  }
  return words;
}

}  // namespace zarvi::reword
