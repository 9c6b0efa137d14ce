/*
 * Compiles a pattern with PCRE2, then finds or replaces its matches in a text. A literal from the
 * JSON is escaped into a regex, so both kinds of pattern go through compile, and replace_all is
 * built on the ranges that matches returns. Copies of a SplitRegex share one compiled pattern,
 * which matching only reads; what a search writes lives in match data made for that call.
 */
#include "reword/tokenizer/split_regex.h"

// Must stand before pcre2.h: it selects the 8-bit functions, which take UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <nlohmann/json.hpp>

#include <string>

#include "reword/tokenizer/component_json.h"

namespace zarvi::reword {

// Keeps PCRE2 types out of the header; the shared_ptr in SplitRegex owns it through CodeFree.
struct SplitRegex::Code {
  pcre2_code* code;
};

void SplitRegex::CodeFree::operator()(Code* code) const {
  pcre2_code_free(code->code);
  delete code;
}

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<char*>(buffer), length);
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

Result<SplitRegex> SplitRegex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) {
    return fail("pre-tokenizer pattern: " + pcre2_message(error) + " at offset " + std::to_string(offset));
  }
  // JIT is only a speed-up: the interpreter gives the same matches when it is unavailable.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return SplitRegex(std::shared_ptr<Code>(new Code{code}, CodeFree{}));
}

Result<SplitRegex> SplitRegex::from_pattern(const nlohmann::json& pattern, std::string_view what) {
  if (pattern.is_object()) {
    // Regex wins when both keys hold a string. A key of another type counts as absent, and a null
    // pattern falls through to the failure at the end.
    if (const auto regex = pattern.find("Regex"); regex != pattern.end() && regex->is_string()) {
      return compile(regex->get_ref<const std::string&>());
    }
    if (const auto literal = pattern.find("String"); literal != pattern.end() && literal->is_string()) {
      const auto& text = literal->get_ref<const std::string&>();
      // PCRE2_LITERAL would do, but one compile path keeps the flags the same.
      std::string quoted;
      // Going byte by byte is sound because the bytes of a multi-byte character never equal one of
      // these ASCII signs. The text a.b becomes a\.b.
      for (const char c : text) {
        if (c == '\\' || c == '^' || c == '$' || c == '.' || c == '|' || c == '?' || c == '*' || c == '+' ||
            c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') {
          quoted += '\\';
        }
        if (c == '\0') {
          quoted += "\\x{0}";
        } else {
          quoted += c;
        }
      }
      return compile(quoted);
    }
  }
  return fail(std::string(what) + ": pattern must hold a Regex or a String");
}

Result<RegexReplace> RegexReplace::from_json(const nlohmann::json& config, std::string_view what) {
  const auto pattern = config.find("pattern");
  SplitRegex regex = ZARVI_TRY(SplitRegex::from_pattern(pattern == config.end() ? nlohmann::json() : *pattern, what));
  return RegexReplace{.pattern = std::move(regex), .content = string_field(config, "content", "")};
}

Result<std::string> SplitRegex::replace_all(std::string_view text, std::string_view content) const {
  const auto found = ZARVI_TRY(matches(text));
  std::string out;
  std::size_t at = 0;
  // Copies the gap before each match, then the content: with a one-space pattern and content "_",
  // "a b c" gives "a_b_c". Empty matches are not in the list, so they insert nothing.
  for (const auto& [begin, end] : found) {
    out.append(text.substr(at, begin - at));
    out.append(content);
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

Result<std::vector<std::pair<std::size_t, std::size_t>>> SplitRegex::matches(std::string_view text) const {
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
  if (!data) return fail("pre-tokenizer pattern: out of memory");
  std::vector<std::pair<std::size_t, std::size_t>> found;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::size_t start = 0;
  // The search moves by offset over the full text instead of cutting it, so lookbehind and \b
  // still see what precedes start. Text that is not valid UTF-8 makes pcre2_match return a
  // negative code, which fails the call.
  while (start <= text.size()) {
    const int rc = pcre2_match(code_->code, subject, text.size(), start, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return fail("pre-tokenizer pattern: " + pcre2_message(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t begin = ovector[0];
    const std::size_t end = ovector[1];
    if (end > begin) {
      found.emplace_back(begin, end);
      start = end;
    } else {
      // An empty match splits nothing; step over one whole character and look again.
      if (begin >= text.size()) break;
      // PCRE2 needs start on a character boundary: for an empty match before é (C3 A9) at 0, start
      // becomes 1, then 2, since A9 is a continuation byte.
      start = begin + 1;
      while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    }
  }
  return found;
}

}  // namespace zarvi::reword
