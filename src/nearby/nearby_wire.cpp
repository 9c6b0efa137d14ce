/*
 * Reads one JSON text into a Wire in a single forward pass, without building a tree. An object and
 * a positional array take different routes but meet in the same per-field reading, so types and
 * ranges are checked alike for both. Unlisted values go through a separate path that checks syntax
 * and stores nothing in the record. The first failure ends the read and is handed up through each
 * caller.
 */
#include "nearby/nearby_wire.h"

#include <array>
#include <limits>
#include <vector>

#include "base/hex.h"
#include "base/utf8.h"

namespace zarvi::nearby {

namespace {

// Strings of the record (keys of the top object, kind, token, nonce) are decoded and must be valid
// UTF-8 without lone surrogates; strings inside skipped values are only checked for their syntax.
enum class Decode { Yes, No };

// Good for one read: the position only moves forward and is not reset.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  Result<Wire> read() {
    skip_white_space();
    Wire wire;
    if (eat('{')) {
      ZARVI_TRY(read_object(wire));
    } else if (eat('[')) {
      ZARVI_TRY(read_array(wire));
    } else {
      return fail("expected an object or an array");
    }
    skip_white_space();
    if (pos_ != in_.size()) return fail("trailing characters");
    return wire;
  }

 private:
  // The first five values index `seen` in read_object, so Other must stay last and the array must
  // grow with any new field.
  enum class Field { V, Kind, Token, Exp, Nonce, Other };

  static Field field_of(std::string_view key) {
    if (key == "v") return Field::V;
    if (key == "kind") return Field::Kind;
    if (key == "token") return Field::Token;
    if (key == "exp") return Field::Exp;
    if (key == "nonce") return Field::Nonce;
    return Field::Other;
  }

  // Only `v` and `kind` are required; the other three fields may be left out.
  Result<void> read_object(Wire& wire) {
    std::array<bool, 5> seen{};
    skip_white_space();
    if (!eat('}')) {
      for (;;) {
        skip_white_space();
        const std::string key = ZARVI_TRY(string(Decode::Yes));
        skip_white_space();
        if (!eat(':')) return fail("expected a colon");
        skip_white_space();
        const Field field = field_of(key);
        if (field == Field::Other) {
          ZARVI_TRY(skip_value());
        } else {
          bool& was_seen = seen[static_cast<std::size_t>(field)];
          if (was_seen) return fail("duplicate field `" + key + "`");
          was_seen = true;
          ZARVI_TRY(read_field(field, wire));
        }
        skip_white_space();
        // The next round demands a key, so a trailing comma as in {"v":1,} fails.
        if (eat(',')) continue;
        if (eat('}')) break;
        return fail("expected a comma or a closing brace");
      }
    }
    if (!seen[static_cast<std::size_t>(Field::V)]) return fail("missing field `v`");
    if (!seen[static_cast<std::size_t>(Field::Kind)]) return fail("missing field `kind`");
    return {};
  }

  // A missing element fails at the comma check and a sixth at the closing bracket.
  Result<void> read_array(Wire& wire) {
    static constexpr std::array kOrder{Field::V, Field::Kind, Field::Token, Field::Exp, Field::Nonce};
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
      skip_white_space();
      if (i > 0 && !eat(',')) return fail("invalid length");
      skip_white_space();
      ZARVI_TRY(read_field(kOrder[i], wire));
    }
    skip_white_space();
    if (!eat(']')) return fail("invalid length");
    return {};
  }

  // Null leaves an optional field empty; `v` and `kind` have no such branch, so null fails there.
  Result<void> read_field(Field field, Wire& wire) {
    switch (field) {
      case Field::V:
        // The limit passed in makes the narrowing cast lossless.
        wire.v = static_cast<std::uint32_t>(ZARVI_TRY(unsigned_number(std::numeric_limits<std::uint32_t>::max())));
        return {};
      case Field::Kind:
        wire.kind = ZARVI_TRY(string(Decode::Yes));
        return {};
      case Field::Token:
        if (eat_literal("null")) return {};
        wire.token = ZARVI_TRY(string(Decode::Yes));
        return {};
      case Field::Exp:
        if (eat_literal("null")) return {};
        wire.exp = ZARVI_TRY(unsigned_number(std::numeric_limits<std::uint64_t>::max()));
        return {};
      case Field::Nonce:
        if (eat_literal("null")) return {};
        wire.nonce = ZARVI_TRY(string(Decode::Yes));
        return {};
      case Field::Other:
        break;
    }
    return skip_value();
  }

  // A whole non-negative number without fraction or exponent, at most `max`.
  Result<std::uint64_t> unsigned_number(std::uint64_t max) {
    if (pos_ >= in_.size() || !is_digit(in_[pos_])) return fail("expected an unsigned integer");
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    while (pos_ < in_.size() && is_digit(in_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(in_[pos_] - '0');
      // Tested before multiplying, so `value` cannot wrap. For a limit of 4294967295 and a value
      // of 429496729, the digit 5 gives (max - 5) / 10 = 429496729 and passes; 6 gives 429496728
      // and is refused.
      if (value > (max - digit) / 10) return fail("number out of range");
      value = value * 10 + digit;
      ++pos_;
    }
    // A single 0 is valid; 007 is not.
    if (in_[start] == '0' && pos_ - start > 1) return fail("leading zero");
    if (pos_ < in_.size() && (in_[pos_] == '.' || in_[pos_] == 'e' || in_[pos_] == 'E')) {
      return fail("expected an unsigned integer");
    }
    return value;
  }

  // With Decode::No the result is not the string's full text, so callers must drop it.
  Result<std::string> string(Decode decode) {
    if (!eat('"')) return fail("expected a string");
    std::string out;
    for (;;) {
      if (pos_ >= in_.size()) return fail("unterminated string");
      const char c = in_[pos_++];
      if (c == '"') break;
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // non-ASCII text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') {
        if (decode == Decode::Yes) out.push_back(c);
        continue;
      }
      if (pos_ >= in_.size()) return fail("unterminated string");
      const char escape = in_[pos_++];
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': ZARVI_TRY(unicode_escape(decode, out)); break;
        default: return fail("invalid escape");
      }
    }
    // Raw bytes were copied unchecked, so the finished string is validated as a whole.
    if (decode == Decode::Yes && !base::is_valid_utf8(out)) return fail("invalid UTF-8");
    return out;
  }

  Result<void> unicode_escape(Decode decode, std::string& out) {
    std::uint32_t unit = ZARVI_TRY(hex4());
    // A skipped string needs only four hex digits here; the second half of a pair is met as an
    // escape of its own.
    if (decode == Decode::No) return {};
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone trailing surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (!(eat('\\') && eat('u'))) return fail("lone leading surrogate");
      const std::uint32_t low = ZARVI_TRY(hex4());
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    base::append_utf8(out, unit);
    return {};
  }

  Result<std::uint32_t> hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= in_.size()) return fail("unterminated escape");
      const char c = in_[pos_++];
      const int digit = base::hex_digit_value(c);
      if (digit < 0) return fail("invalid escape");
      // Each digit shifts the earlier ones up by four bits, so 00e9 gives 0xE9.
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // Any JSON value, checked for syntax and dropped. Containers are tracked on a stack of our own,
  // so nesting depth costs no recursion.
  Result<void> skip_value() {
    // Holds the opening bracket of each unfinished container. For [1,{"a":2}] it grows to '[' and
    // then '[{', and shrinks to empty as the brace and the bracket close.
    std::vector<char> open;
    for (;;) {
      skip_white_space();
      bool have_value = true;
      if (eat('{')) {
        skip_white_space();
        if (eat('}')) {
          have_value = true;
        } else {
          open.push_back('{');
          // The key is consumed at once, so that each round of the outer loop starts at a value.
          ZARVI_TRY(skip_key());
          have_value = false;
        }
      } else if (eat('[')) {
        skip_white_space();
        if (eat(']')) {
          have_value = true;
        } else {
          open.push_back('[');
          have_value = false;
        }
      } else {
        ZARVI_TRY(skip_scalar());
      }
      if (!have_value) continue;
      // A value is complete: close containers until one expects another element.
      for (;;) {
        // Checked before looking for a comma: one that follows the outermost value belongs to
        // read_object.
        if (open.empty()) return {};
        skip_white_space();
        const char closer = open.back() == '{' ? '}' : ']';
        if (eat(',')) {
          if (open.back() == '{') ZARVI_TRY(skip_key());
          break;
        }
        if (!eat(closer)) return fail("expected a comma or a closing bracket");
        open.pop_back();
      }
    }
  }

  Result<void> skip_key() {
    skip_white_space();
    ZARVI_TRY(string(Decode::No));
    skip_white_space();
    if (!eat(':')) return fail("expected a colon");
    return {};
  }

  Result<void> skip_scalar() {
    if (pos_ >= in_.size()) return fail("unexpected end");
    const char c = in_[pos_];
    if (c == '"') {
      ZARVI_TRY(string(Decode::No));
      return {};
    }
    if (eat_literal("null") || eat_literal("true") || eat_literal("false")) return {};
    if (c == '-' || is_digit(c)) return skip_number();
    return fail("expected a value");
  }

  // -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
  Result<void> skip_number() {
    eat('-');
    // A leading zero ends the integer part, so in 01 the 1 stays unread and fails as a missing
    // comma or bracket.
    if (eat('0')) {
    } else if (pos_ < in_.size() && is_digit(in_[pos_])) {
      skip_digits();
    } else {
      return fail("invalid number");
    }
    if (eat('.')) {
      if (!skip_digits()) return fail("invalid number");
    }
    if (eat('e') || eat('E')) {
      // Takes at most one sign; digits must follow it.
      if (!eat('+')) eat('-');
      if (!skip_digits()) return fail("invalid number");
    }
    return {};
  }

  // False when there was no digit, which is how 1. and 1e are refused.
  bool skip_digits() {
    const std::size_t start = pos_;
    while (pos_ < in_.size() && is_digit(in_[pos_])) ++pos_;
    return pos_ > start;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_white_space() {
    while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\n' || in_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // Moves on only when the character matches, so callers can try alternatives one after another.
  bool eat(char c) {
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Does not look at what follows the word: in nullx the x fails at the caller's next check for a
  // comma or bracket.
  bool eat_literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Borrowed: the caller's bytes must outlive the reader. The strings in the Wire are copies.
  std::string_view in_;
  // The next unread byte. It never passes in_.size(), which substr in eat_literal relies on to
  // avoid throwing.
  std::size_t pos_ = 0;
};

}  // namespace

Result<Wire> nearby_wire_from_slice(std::string_view body) { return Reader(body).read(); }

}  // namespace zarvi::nearby
