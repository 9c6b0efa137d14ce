/*
 * Converts a label between UTF-8 and Punycode by way of code points. The ASCII characters come
 * first, then each other character as a variable-length number that says how far to advance a
 * combined counter of code point and position. Encoder and decoder must derive the same thresholds
 * and adapt the bias after each character, or the digits that follow would be read differently.
 * For example, "bücher" and "bcher-kva" turn into each other.
 */
#include "base/punycode.h"

#include <cstdint>
#include <vector>

#include "base/utf8.h"

namespace zarvi::base {

namespace {

// RFC 3492 section 5: the Bootstring parameters of Punycode.
constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 0x80;

// Relies on well-formed UTF-8: the lead byte alone decides the length, and the inner bound only
// stops reads past the end.
std::vector<std::uint32_t> code_points(std::string_view utf8) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

char digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Chooses the next bias from the size of the last delta, so that later numbers of similar size
// need few digits. The first delta is damped much harder, as it also carries the jump from 0x80 to
// the script in use.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

int digit_value(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

}  // namespace

Result<std::string> punycode_decode(std::string_view encoded) {
  std::vector<std::uint32_t> output;
  // The last hyphen is the delimiter, because the ASCII part may hold hyphens itself while the
  // digits never do.
  const auto delimiter = encoded.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      if (static_cast<unsigned char>(encoded[i]) >= 0x80) return fail("punycode: not a basic code point");
      output.push_back(static_cast<unsigned char>(encoded[i]));
    }
    in = delimiter + 1;
  }
  std::uint64_t n = kInitialN, i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < encoded.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= encoded.size()) return fail("punycode: truncated");
      const int d = digit_value(encoded[in++]);
      if (d < 0) return fail("punycode: bad digit");
      i += d * w;
      // Both `i` and `w` are kept within 32 bits, so the 64-bit product and sum above cannot wrap
      // before this check.
      if (i > UINT32_MAX) return fail("punycode overflow");
      // The threshold is clamped to 1 to 26, and a digit below it ends the number. With bias 72,
      // "kva" has thresholds 1, 1 and 26: 10 + 21 * 35 + 0 * 1225 = 745.
      const std::uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
      if (static_cast<std::uint32_t>(d) < t) break;
      w *= kBase - t;
      if (w > UINT32_MAX) return fail("punycode overflow");
    }
    const auto points = static_cast<std::uint32_t>(output.size() + 1);
    // `i` is at least 1 after any insertion, so an old value of 0 marks the first delta.
    bias = adapt(static_cast<std::uint32_t>(i - old_i), points, old_i == 0);
    // The quotient advances the code point and the remainder is the position: 745 with 6 points
    // gives 0x80 + 124 = 0xFC at index 1, the "ü" after "b".
    n += i / points;
    i %= points;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return fail("punycode: not a scalar value");
    output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<std::uint32_t>(n));
    ++i;
  }
  std::string out;
  for (auto cp : output) append_utf8(out, cp);
  return out;
}

Result<std::string> punycode_encode(std::string_view label) {
  const auto input = code_points(label);
  std::string out;
  for (auto cp : input) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
  }
  const std::size_t basic = out.size();
  std::size_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = UINT32_MAX;
    for (auto cp : input) {
      if (cp >= n && cp < m) m = cp;
    }
    // Skipping from `n` to `m` costs one full round of `handled + 1` positions per code point: for
    // "bücher", 124 * 6 = 744.
    const std::uint64_t grown = std::uint64_t{delta} + std::uint64_t{m - n} * (handled + 1);
    if (grown > UINT32_MAX) return fail("punycode overflow");
    delta = static_cast<std::uint32_t>(grown);
    n = m;
    for (auto cp : input) {
      // Each smaller code point is already in the decoder's output, so passing it moves the
      // position by one; a wrap to 0 is the overflow.
      if (cp < n && ++delta == 0) return fail("punycode overflow");
      if (cp != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = k <= bias ? kTmin : k >= bias + kTmax ? kTmax : k - bias;
        if (q < t) break;
        out.push_back(digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(digit(q));
      bias = adapt(delta, static_cast<std::uint32_t>(handled + 1), handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

}  // namespace zarvi::base
