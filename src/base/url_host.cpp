/*
 * Turns the host part of a URL into its serialised text, choosing one of three routes. A leading
 * '[' sends the text between the brackets through parse_ipv6 and serialize_ipv6. An opaque host is
 * checked for forbidden bytes and percent-encoded. Everything else is percent-decoded, passed to
 * domain_to_ascii, and read as IPv4 when ends_in_a_number says so. The functions share no state:
 * each step works on the previous one's result, and the first failure ends the parse.
 */
#include "base/url_host.h"

#include <cstdlib>
#include <optional>

#include "base/hex.h"
#include "base/percent_encoding.h"
#include "base/url_idna.h"
#include "base/url_percent.h"
#include "base/utf8.h"

namespace zarvi::base {

namespace {

// '%' is not listed, so an opaque host keeps the escapes it arrives with. Control bytes such as
// 0x01 are not listed either; parse_opaque_host turns them into "%01".
bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// The dot-separated parts of `text`, at most `N` of them; absent when there are more.
template <std::size_t N>
struct DotParts {
  std::array<std::string_view, N> parts{};
  std::size_t count = 0;
};

// Even empty text yields one (empty) part, so `count` is at least 1 on success and parse_ipv4 can
// index `count - 1`. The parts are views into `text`.
template <std::size_t N>
std::optional<DotParts<N>> split_dots(std::string_view text) {
  DotParts<N> out;
  std::size_t start = 0;
  for (;;) {
    // Tested before a part is stored, so exactly N parts pass and only a further one fails.
    if (out.count == N) return std::nullopt;
    const auto dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      out.parts[out.count++] = text.substr(start);
      return out;
    }
    out.parts[out.count++] = text.substr(start, dot - start);
    start = dot + 1;
  }
}

// An IPv4 part: decimal, "0x" hex or leading-zero octal. Values beyond 2^32 saturate, which is
// enough for every range check that follows.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" has no digits left here and reads as 0.
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_digit_value(c);
    // The radix test also rejects digits that are valid only in a larger radix, such as the 8 in
    // "08".
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // The clamp keeps the next step below 2^45, so a long digit string cannot wrap around to a
    // small value.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string parse_opaque_host(std::string_view input) {
  std::string out;
  append_url_encoded(out, input, UrlEncodeSet::C0Control);
  return out;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // The last label, or the one before it when the domain ends in a dot.
  std::string_view rest = domain;
  if (!rest.empty() && rest.back() == '.') {
    if (rest.size() == 1) return false;
    rest.remove_suffix(1);
  }
  const auto dot = rest.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  // Five parts at most: a trailing empty one after a final dot is dropped.
  const auto split = split_dots<5>(input);
  if (!split) return fail("invalid URL: invalid IPv4 address");
  auto parts = *split;
  // A lone empty part is kept, so that empty input fails in parse_ipv4_number.
  if (parts.parts[parts.count - 1].empty() && parts.count > 1) --parts.count;
  if (parts.count > 4) return fail("invalid URL: invalid IPv4 address");
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.count; ++i) {
    const auto number = parse_ipv4_number(parts.parts[i]);
    if (!number) return fail("invalid URL: invalid IPv4 address");
    numbers[i] = *number;
  }
  const std::size_t count = parts.count;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("invalid URL: invalid IPv4 address");
  }
  // The last part fills all the bytes the earlier parts leave: the limit is 2^32 for one part,
  // 2^24 for two and 256 for four. "127.1" therefore gives 0x7F000000 + 1, which is 127.0.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return fail("invalid URL: invalid IPv4 address");
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// `piece` is the next index to write. `compress` is the index just after the one zero piece that
// "::" reserves, so "::" stands for at least one zero.
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // End of input reads as -1, which no byte can equal, not even NUL.
  const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  const auto bad = [] { return fail("invalid URL: invalid IPv6 address"); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return bad();
    if (at(p) == ':') {
      if (compress) return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth then fails below because it is neither ':' nor the end.
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + hex_digit_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return bad();
      // The digits just read as hex belong to the first decimal number, so they are read again.
      // The dotted form fills two pieces, hence the limit of 6 on the next line.
      p -= length;
      if (piece > 6) return bad();
      std::size_t numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return bad();
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            // A first digit of 0 may stand alone, but another digit after it is refused, so "01"
            // fails.
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return bad();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return bad();
          ++p;
        }
        // Two decimal numbers share a piece: 192 and 168 give 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' must be followed by something. In "1::" the second ':' is still there, and
      // the next round takes it as the compression.
      if (at(p) == -1) return bad();
    } else if (at(p) != -1) {
      return bad();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first, leaving zeros behind. For
    // "1::2", `piece` is 3 and `compress` is 2, so one swap exchanges address[2] with address[7].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 with a strict comparison leaves a single zero piece uncompressed and keeps the
  // earlier of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run > 0 ? run : 1;
  }
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece one ':' has already been written, so one more completes "::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    unsigned value = address[i];
    // The body runs at least once, so a zero piece outside the run is written as "0".
    do {
      piece.insert(piece.begin(), kHexDigitsLower[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

Result<std::string> parse_url_host(std::string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid URL: invalid IPv6 address");
    const auto address = ZARVI_TRY(parse_ipv6(input.substr(1, input.size() - 2)));
    return "[" + serialize_ipv6(address) + "]";
  }
  // An empty opaque host succeeds and gives an empty string, while on the domain route
  // domain_to_ascii refuses an empty result.
  if (kind == HostKind::Opaque) {
    for (unsigned char c : input) {
      if (is_forbidden_host(c)) return fail("invalid URL: forbidden host code point");
    }
    return parse_opaque_host(input);
  }
  // Without "%" decoding changes nothing, and the preprocessed input is already valid UTF-8.
  const std::string ascii = input.find('%') == std::string_view::npos
                                ? ZARVI_TRY(domain_to_ascii(input))
                                : ZARVI_TRY(domain_to_ascii(utf8_lossy(percent_decode_lenient(input))));
  // There is no way back to a domain once the last label is numeric: "example.1" fails. The test
  // needs the mapped text, because decoding and mapping can produce the digits.
  if (ends_in_a_number(ascii)) return serialize_ipv4(ZARVI_TRY(parse_ipv4(ascii)));
  return ascii;
}

}  // namespace zarvi::base
