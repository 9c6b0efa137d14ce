/*
 * Builds the error texts that the typed JSON readers return when a value has the wrong type,
 * range, length or a missing field. A found value is described first, with floats and strings
 * formatted by the local helpers, and the description is then placed into a fixed sentence. The
 * functions share no state, so they can be called in any order. The page sees the results
 * unchanged, so a changed character here changes the interface.
 */
#include "base/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/hex.h"

namespace zarvi::base {

namespace {

// Shortest text that reads back as the same double, laid out as the reader's messages show
// floats: positional up to 16 integer digits and down to 0.0001 ("1280.0", "0.0001"),
// otherwise with an exponent without "+" or leading zeros ("1e16", "1.5e-7").
std::string float_text(double value) {
  // NaN and infinities leave first, because the parsing below relies on an 'e' that their printed
  // form lacks.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";  // 64 bytes always suffice for a double
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

  std::string out;
  std::string_view rest = scientific;
  if (rest.starts_with('-')) {
    out.push_back('-');
    rest.remove_prefix(1);
  }
  const std::size_t e_at = rest.find('e');
  std::string digits;
  for (char c : rest.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  // The exponent arrives signed and zero-padded; atoi turns "+03" into 3 and "-07" into -7.
  const int exponent = std::atoi(std::string(rest.substr(e_at + 1)).c_str());
  // The sign is already in out, so negative zero gives "-0.0".
  if (digits == "0") return out + "0.0";

  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  // Whole numbers: 1280 prints as 1.28e+03, so digits is "128", kk is 4 and k is 1; one zero and
  // ".0" are added.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and kk 2, which splits into "12"
    // and "5".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Here kk runs from -4 to 0, and -kk zeros follow the point: 0.00001 has kk -4 and stays
    // positional.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// Code points that the reader writes as \u{…} inside a quoted string: controls, separators
// other than the ASCII space, common format characters and private use.
bool is_escaped_code_point(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xA0 || c == 0xAD || c == 0x1680 || c == 0x180E) return true;
  if ((c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F)) return true;
  if (c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;
  if (c >= 0xF0000) return true;
  // The last two code points of every plane, such as U+FFFE and U+1FFFF, and U+FDD0 to U+FDEF are
  // noncharacters.
  if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return true;
  return false;
}

void append_hex_escape(std::string& out, char32_t c) {
  std::string hex;
  do {
    hex.insert(hex.begin(), kHexDigitsLower[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  out += "\\u{" + hex + "}";
}

// Decodes one code point of valid UTF-8 (nlohmann::json only holds valid UTF-8 after parsing);
// a stray byte is taken as its own code point so that nothing is lost.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return lead;
  }
  // The mask drops the length bits of the lead byte: for C3 A9 it leaves 3, and the six bits of A9
  // then make it E9.
  char32_t c = lead & (0x7F >> length);
  for (int n = 1; n < length; ++n) c = (c << 6) | (static_cast<unsigned char>(text[i + n]) & 0x3F);
  i += static_cast<std::size_t>(length);
  return c;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        if (is_escaped_code_point(c)) {
          append_hex_escape(out, c);
        } else {
          // The source bytes are copied as they stand, so nothing has to be encoded back to UTF-8.
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

namespace json_read_detail {

std::string integer_text(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string integer_text(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

}  // namespace json_read_detail

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "null";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // nlohmann::json parses non-negative integers as unsigned and negative ones as signed, so each
    // keeps its full 64-bit range.
    case Type::number_unsigned:
      return json_read_detail::integer_text(value.get<std::uint64_t>());
    case Type::number_integer:
      return json_read_detail::integer_text(value.get<std::int64_t>());
    case Type::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
  }
  return "null";
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// For a right type out of range: 300 read as u8 gives "invalid value: integer `300`, expected u8".
std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The text must never be empty, since read_record_object takes an empty error as success.
std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

}  // namespace zarvi::base
