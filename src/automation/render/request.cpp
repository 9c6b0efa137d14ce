#include "automation/render/request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "automation/render/reply.h"
#include "base/json_read.h"

namespace zarvi::automation::render {

namespace {

using nlohmann::json;

// The fields in the order of their positions in the array form.
enum class Field { Token, Op, ToolUrl, ToolId, Query, Format, Params, OutPath, Skip };
constexpr std::array<std::string_view, 8> kFieldKeys = {
    "token", "op", "toolUrl", "toolId", "query", "format", "params", "outPath",
};

// Reports how far the JSON reader has read, so that our own errors can name the line and column
// like the reader's syntax errors do. The reader pulls characters one at a time through this.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (furthest_ != nullptr && at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char** furthest_ = nullptr;
};

std::string position_text(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The position after the first `read` bytes of the body, counted as the reader counts: lines from
// 1, and the column is the number of bytes read on the current line.
std::string position_after(std::string_view read) {
  const std::size_t last_break = read.rfind('\n');
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
  return position_text(line, column);
}

bool is_json_white_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A wrong value is described in the error; a long string is cut so that the reply does not carry
// the client's bytes back at length.
nlohmann::json described(nlohmann::json value) {
  if (value.is_string() && value.get_ref<const std::string&>().size() > kExcerptLimit) {
    return nlohmann::json(excerpt(value.get_ref<const std::string&>()));
  }
  return value;
}

// --- Wording of syntax errors ---------------------------------------------------------------
//
// The JSON reader reports a syntax error only as a byte position. Which token stood there, and
// what was wrong with it, is found again here by scanning that token the way the reader does, so
// that the wording is ours and stays the same whatever the library's messages say.

enum class TokenKind {
  BeginObject, EndObject, BeginArray, EndArray, NameSeparator, ValueSeparator,
  String, Number, True, False, Null, EndOfInput, Refused,
};

std::string_view token_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::BeginObject: return "'{'";
    case TokenKind::EndObject: return "'}'";
    case TokenKind::BeginArray: return "'['";
    case TokenKind::EndArray: return "']'";
    case TokenKind::NameSeparator: return "':'";
    case TokenKind::ValueSeparator: return "','";
    case TokenKind::String: return "string literal";
    case TokenKind::Number: return "number literal";
    case TokenKind::True: return "true literal";
    case TokenKind::False: return "false literal";
    case TokenKind::Null: return "null literal";
    case TokenKind::EndOfInput: return "end of input";
    case TokenKind::Refused: break;
  }
  return "<parse error>";
}

struct Token {
  TokenKind kind = TokenKind::EndOfInput;
  std::string refusal = {};  // what is wrong with a refused token
  std::size_t end = 0;       // offset after the last byte read for it (a number's look-ahead excluded)
  bool before_line_break = false;  // a number that the reader ended by looking at a line break
};

std::string control_character_refusal(int c) {
  static constexpr std::array<std::string_view, 32> kNames = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
  };
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto byte = static_cast<std::size_t>(c);
  const std::string code = std::string("00") + kHex[byte >> 4] + kHex[byte & 0xF];
  std::string text = "invalid string: control character U+" + code + " (" + std::string(kNames[byte]) +
                     ") must be escaped to \\u" + code;
  switch (c) {
    case '\b': return text + " or \\b";
    case '\t': return text + " or \\t";
    case '\n': return text + " or \\n";
    case '\f': return text + " or \\f";
    case '\r': return text + " or \\r";
    default: return text;
  }
}

constexpr std::string_view kInvalidLiteral = "invalid literal";
constexpr std::string_view kBadByteOrderMark = "invalid BOM; must be 0xEF 0xBB 0xBF if given";
constexpr std::string_view kBadUtf8 = "invalid string: ill-formed UTF-8 byte";
constexpr std::string_view kBadHex = "invalid string: '\\u' must be followed by 4 hex digits";
constexpr std::string_view kLoneLowSurrogate =
    "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF";
constexpr std::string_view kLoneHighSurrogate =
    "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";

// Reads one token from `at` byte by byte, as the JSON reader's lexer does: the same bytes are
// read, and the token is refused at the same byte for the same reason.
class TokenScanner {
 public:
  TokenScanner(std::string_view body, std::size_t at) : body_(body), at_(at) {}

  Token scan(bool at_start) {
    // The reader looks for a byte-order mark before the first token only.
    if (at_start) {
      if (get() == 0xEF) {
        if (!(get() == 0xBB && get() == 0xBF)) return refused(kBadByteOrderMark);
      } else {
        unget();
      }
    }
    int c = 0;
    do {
      c = get();
    } while (is_json_white_space(c));
    switch (c) {
      case '{': return token(TokenKind::BeginObject);
      case '}': return token(TokenKind::EndObject);
      case '[': return token(TokenKind::BeginArray);
      case ']': return token(TokenKind::EndArray);
      case ':': return token(TokenKind::NameSeparator);
      case ',': return token(TokenKind::ValueSeparator);
      case 't': return literal("rue", TokenKind::True);
      case 'f': return literal("alse", TokenKind::False);
      case 'n': return literal("ull", TokenKind::Null);
      case '"': return string();
      case '\0':
      case kEnd: return token(TokenKind::EndOfInput);
      default:
        if (c == '-' || is_digit(c)) return number(c);
        return refused(kInvalidLiteral);
    }
  }

 private:
  static constexpr int kEnd = -1;

  int get() {
    if (at_ == body_.size()) {
      past_end_ = true;
      return kEnd;
    }
    return static_cast<unsigned char>(body_[at_++]);
  }
  // Only ever right after get().
  void unget() {
    if (past_end_) {
      past_end_ = false;
    } else {
      --at_;
    }
  }

  Token token(TokenKind kind) const { return Token{.kind = kind, .end = at_}; }
  Token refused(std::string_view why) const {
    return Token{.kind = TokenKind::Refused, .refusal = std::string(why), .end = at_};
  }

  Token literal(std::string_view rest, TokenKind kind) {
    for (const char expected : rest) {
      if (get() != expected) return refused(kInvalidLiteral);
    }
    return token(kind);
  }

  // Reads the bytes after a UTF-8 lead byte; each must lie in its range.
  bool continuation(std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [low, high] : ranges) {
      const int c = get();
      if (c < low || c > high) return false;
    }
    return true;
  }

  // The four hex digits after \u; nothing when one is missing.
  std::optional<int> code_unit() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = get();
      if (!is_hex_digit(c)) return std::nullopt;
      value = value * 16 + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  }

  Token string() {
    for (;;) {
      const int c = get();
      if (c == kEnd) return refused("invalid string: missing closing quote");
      if (c == '"') return token(TokenKind::String);
      if (c == '\\') {
        if (auto why = escape()) return refused(*why);
        continue;
      }
      if (c < 0x20) return refused(control_character_refusal(c));
      bool well_formed = true;
      if (c >= 0xC2 && c <= 0xDF) {
        well_formed = continuation({{0x80, 0xBF}});
      } else if (c == 0xE0) {
        well_formed = continuation({{0xA0, 0xBF}, {0x80, 0xBF}});
      } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        well_formed = continuation({{0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c == 0xED) {
        well_formed = continuation({{0x80, 0x9F}, {0x80, 0xBF}});
      } else if (c == 0xF0) {
        well_formed = continuation({{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c >= 0xF1 && c <= 0xF3) {
        well_formed = continuation({{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c == 0xF4) {
        well_formed = continuation({{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c >= 0x80) {
        well_formed = false;
      }
      if (!well_formed) return refused(kBadUtf8);
    }
  }

  // After a backslash: what is wrong with the escape, if anything.
  std::optional<std::string_view> escape() {
    switch (get()) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return std::nullopt;
      case 'u':
        break;
      default:
        return "invalid string: forbidden character after backslash";
    }
    const auto first = code_unit();
    if (!first) return kBadHex;
    if (*first >= 0xDC00 && *first <= 0xDFFF) return kLoneLowSurrogate;
    if (*first < 0xD800 || *first > 0xDBFF) return std::nullopt;
    if (!(get() == '\\' && get() == 'u')) return kLoneHighSurrogate;
    const auto second = code_unit();
    if (!second) return kBadHex;
    if (*second < 0xDC00 || *second > 0xDFFF) return kLoneHighSurrogate;
    return std::nullopt;
  }

  // `c` is the sign or the first digit. The reader reads one byte past a number to see that it
  // has ended, then takes that byte back.
  Token number(int c) {
    if (c == '-') {
      c = get();
      if (!is_digit(c)) return refused("invalid number; expected digit after '-'");
    }
    if (c == '0') {
      c = get();
    } else {
      do c = get();
      while (is_digit(c));
    }
    if (c == '.') {
      if (!is_digit(get())) return refused("invalid number; expected digit after '.'");
      do c = get();
      while (is_digit(c));
    }
    if (c == 'e' || c == 'E') {
      c = get();
      if (c == '+' || c == '-') {
        if (!is_digit(get())) return refused("invalid number; expected digit after exponent sign");
      } else if (!is_digit(c)) {
        return refused("invalid number; expected '+', '-', or digit after exponent");
      }
      do c = get();
      while (is_digit(c));
    }
    unget();
    return Token{.kind = TokenKind::Number, .end = at_, .before_line_break = c == '\n'};
  }

  std::string_view body_;
  std::size_t at_;
  bool past_end_ = false;  // the last get() found the end of the body
};

std::string syntax_error_text(std::string_view context, const Token& token, std::string_view expected) {
  std::string text = "syntax error while parsing " + std::string(context) + " - ";
  if (token.kind == TokenKind::Refused) return text + token.refusal;
  return text + "unexpected " + std::string(token_name(token.kind)) + "; expected " + std::string(expected);
}

// Follows the reader from event to event: where in the body it goes on and what it looks for
// there. A syntax error is described from that place.
class ReadingPlace {
 public:
  ReadingPlace(std::string_view body, const char* const* furthest) : body_(body), furthest_(furthest) {}

  void container_started(bool array) {
    containers_.push_back(array);
    moved_on(array ? Next::ValueOrEnd : Next::KeyOrEnd, read_so_far());
  }
  void container_ended() {
    containers_.pop_back();
    value_read();
  }
  void key_read() { moved_on(Next::Separator, read_so_far()); }
  void value_read() { moved_on(containers_.empty() ? Next::Nothing : Next::AfterValue, read_so_far()); }
  // The reader has looked one byte past the number, so the number's end is found by scanning it.
  void number_read() {
    const std::size_t end = stop().token.end;
    moved_on(containers_.empty() ? Next::Nothing : Next::AfterValue, end);
  }

  // The text of the syntax error that the reader reported after reading `position` bytes (the
  // end of the body, when it was reached, counted as one more).
  [[nodiscard]] std::string syntax_error(std::size_t position) const {
    const Stop at = stop();
    std::string text;
    switch (at.next) {
      case Next::Nothing:
        text = "trailing characters";
        break;
      case Next::Value:
      case Next::ValueOrEnd:
        text = syntax_error_text("value", at.token, "'[', '{', or a literal");
        break;
      case Next::KeyOrEnd:
      case Next::Key:
        text = syntax_error_text("object key", at.token, "string literal");
        break;
      case Next::Separator:
        text = syntax_error_text("object separator", at.token, "':'");
        break;
      case Next::AfterValue:
        text = containers_.back() ? syntax_error_text("array", at.token, "']'")
                                  : syntax_error_text("object", at.token, "'}'");
        break;
    }
    const bool number_before_line_break = at.token.kind == TokenKind::Number && at.token.before_line_break;
    return text + position_text_at(position, number_before_line_break);
  }

 private:
  enum class Next {
    Value,       // any value
    ValueOrEnd,  // any value or ']' (after '[')
    KeyOrEnd,    // a key or '}' (after '{')
    Key,         // a key (after ',' in an object)
    Separator,   // ':' (after a key)
    AfterValue,  // ',' or the end of the innermost container
    Nothing,     // the request's value is complete: only white space may follow
  };
  struct Stop {
    Token token;
    Next next;
  };

  std::size_t read_so_far() const { return static_cast<std::size_t>(*furthest_ - body_.data()); }

  void moved_on(Next next, std::size_t resume) {
    next_ = next;
    resume_ = resume;
    started_ = true;
  }

  // The token at which the reader, going on from the last event, had to decide, and what it was
  // looking for then. The separators ':' and ',' lead to no event and are passed here.
  Stop stop() const {
    Next next = next_;
    std::size_t at = resume_;
    bool at_start = !started_;
    for (;;) {
      Token token = TokenScanner(body_, at).scan(at_start);
      at_start = false;
      if (next == Next::Separator && token.kind == TokenKind::NameSeparator) {
        next = Next::Value;
      } else if (next == Next::AfterValue && token.kind == TokenKind::ValueSeparator) {
        next = containers_.back() ? Next::Value : Next::Key;
      } else {
        return Stop{std::move(token), next};
      }
      at = token.end;
    }
  }

  // Lines count from 1 and the column is the number of bytes read on the line, as the reader
  // counts them. A number that the reader ended by looking at a line break is placed at column
  // 0 of its own line: the reader took the line break back, and its line count with it, but not
  // the column.
  std::string position_text_at(std::size_t position, bool number_before_line_break) const {
    const std::string_view read = body_.substr(0, std::min(position, body_.size()));
    const std::size_t last_break = read.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    return position_text(line, number_before_line_break ? 0 : position - line_start);
  }

  std::string_view body_;
  const char* const* furthest_;
  std::vector<bool> containers_;  // open containers, innermost last: true for an array
  Next next_ = Next::Value;
  std::size_t resume_ = 0;  // where the reader goes on after the last event
  bool started_ = false;    // an event has been seen
};

// A streaming reader (nlohmann's SAX interface): skipped values are walked without being built, at
// any depth, and a key that occurs twice is seen as it arrives.
class RequestReader {
 public:
  RequestReader(std::string_view body, const char* const* furthest)
      : begin_(body.data()), furthest_(furthest), place_(body, furthest) {}

  [[nodiscard]] RenderRequest take_request() { return std::move(request_); }
  [[nodiscard]] const std::string& error() const { return error_; }

  bool null() { return value_read(json(nullptr)); }
  bool boolean(bool value) { return value_read(json(value)); }
  bool number_integer(json::number_integer_t value) { return number_read(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return number_read(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return number_read(json(value)); }
  bool string(json::string_t& value) { return value_read(json(std::move(value))); }
  bool binary(json::binary_t&) { return fail_here("binary values are not JSON"); }

  bool start_object(std::size_t) {
    place_.container_started(false);
    return start_container(json::object());
  }
  bool start_array(std::size_t) {
    place_.container_started(true);
    return start_container(json::array());
  }
  bool end_object() {
    place_.container_ended();
    return end_container();
  }
  bool end_array() {
    place_.container_ended();
    return end_container();
  }

  bool key(json::string_t& key) {
    place_.key_read();
    if (skip_depth_ > 0) return true;
    if (in_params_) {
      param_key_ = std::move(key);
      return true;
    }
    const auto found = std::find(kFieldKeys.begin(), kFieldKeys.end(), key);
    if (found == kFieldKeys.end()) {
      next_ = Field::Skip;
      return true;
    }
    const auto index = static_cast<std::size_t>(found - kFieldKeys.begin());
    if (seen_[index]) return fail_here("duplicate field `" + key + "`");
    seen_[index] = true;
    next_ = static_cast<Field>(index);
    return true;
  }

  // The reader's own texts are not passed on: they carry the library's tag and echo what was
  // read, which can hold bytes that are not UTF-8 and that no reply could carry.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    // The one refusal that is not about syntax: a number too large for a double.
    if (dynamic_cast<const json::out_of_range*>(&error) != nullptr) return fail_here("number out of range");
    error_ = place_.syntax_error(position);
    return false;
  }

  // After a value that the reader took as complete, the rest of the body must be white space.
  // The reader itself stops at a NUL byte as if the body ended there.
  [[nodiscard]] bool check_rest(std::string_view body) {
    std::size_t at = value_end_;
    while (at < body.size() && is_json_white_space(body[at])) ++at;
    if (at == body.size()) return true;
    error_ = "trailing characters" + position_after(body.substr(0, at + 1));
    return false;
  }

 private:
  enum class Top { None, Object, Array };

  // The field that the next value at the top level belongs to.
  Field take_target() {
    if (top_ == Top::Object) return std::exchange(next_, Field::Skip);
    const std::size_t index = elements_++;
    return index < kFieldKeys.size() ? static_cast<Field>(index) : Field::Skip;
  }

  bool value_read(json value) {
    place_.value_read();
    return scalar(std::move(value));
  }
  bool number_read(json value) {
    place_.number_read();
    return scalar(std::move(value));
  }

  bool scalar(json value) {
    if (skip_depth_ > 0) return true;
    if (top_ == Top::None) return fail_here(base::invalid_type(described(value), "struct Request"));
    if (in_params_) {
      if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
      (*request_.params)[param_key_] = value.get<std::string>();
      return true;
    }
    return assign(take_target(), std::move(value));
  }

  bool start_container(json shape) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (top_ == Top::None) {
      top_ = shape.is_object() ? Top::Object : Top::Array;
      return true;
    }
    if (in_params_) return fail_here(base::invalid_type(shape, "a string"));
    const Field target = take_target();
    if (target == Field::Skip) {
      skip_depth_ = 1;
      return true;
    }
    if (target == Field::Params && shape.is_object()) {
      in_params_ = true;
      request_.params.emplace();
      return true;
    }
    return fail_here(base::invalid_type(shape, target == Field::Params ? "a map" : "a string"));
  }

  bool end_container() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (in_params_) {
      in_params_ = false;
      return true;
    }
    if (top_ == Top::Array && elements_ > kFieldKeys.size()) {
      return fail_here(base::invalid_length(elements_, "fewer elements in array"));
    }
    value_end_ = static_cast<std::size_t>(*furthest_ - begin_);
    return true;
  }

  bool assign(Field target, json value) {
    switch (target) {
      case Field::Skip:
        return true;
      case Field::Token:
        if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
        request_.token = value.get<std::string>();
        return true;
      case Field::Params:
        if (!value.is_null()) return fail_here(base::invalid_type(described(value), "a map"));
        request_.params.reset();
        return true;
      case Field::Op:
        return assign_text(request_.op, std::move(value));
      case Field::ToolUrl:
        return assign_text(request_.tool_url, std::move(value));
      case Field::ToolId:
        return assign_text(request_.tool_id, std::move(value));
      case Field::Query:
        return assign_text(request_.query, std::move(value));
      case Field::Format:
        return assign_text(request_.format, std::move(value));
      case Field::OutPath:
        return assign_text(request_.out_path, std::move(value));
    }
    return true;
  }

  bool assign_text(std::optional<std::string>& field, json value) {
    if (value.is_null()) {
      field.reset();
      return true;
    }
    if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
    field = value.get<std::string>();
    return true;
  }

  bool fail_here(std::string message) {
    error_ = std::move(message) + position_after(std::string_view(begin_, static_cast<std::size_t>(*furthest_ - begin_)));
    return false;
  }

  const char* begin_;
  const char* const* furthest_;
  ReadingPlace place_;
  RenderRequest request_;
  std::string error_;

  Top top_ = Top::None;
  std::array<bool, 8> seen_{};
  Field next_ = Field::Skip;
  std::size_t elements_ = 0;
  std::size_t skip_depth_ = 0;
  bool in_params_ = false;
  std::size_t value_end_ = 0;  // bytes read when the value was complete
  std::string param_key_;
};

}  // namespace

Result<RenderRequest> parse_render_request(std::string_view body) {
  const char* furthest = body.data();
  RequestReader reader(body, &furthest);
  const CountingIterator first(body.data(), &furthest);
  const CountingIterator last(body.data() + body.size(), nullptr);
  // The reader would skip a byte-order mark; JSON text between programs has none (RFC 8259).
  if (body.starts_with("\xEF\xBB\xBF")) {
    return fail("syntax error while parsing value - invalid literal" + position_text(1, 1));
  }
  if (!json::sax_parse(first, last, &reader, json::input_format_t::json, /*strict=*/true) ||
      !reader.check_rest(body)) {
    return fail(reader.error());
  }
  return reader.take_request();
}

}  // namespace zarvi::automation::render
